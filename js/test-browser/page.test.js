// SPDX-License-Identifier: MIT
// The page in Debian's headless Chromium, used as a person would: open the
// bundled samples through the file input, read the facts shown, save the PCM
// and compare it with the command-line decoder's, play, open a broken file.
// Leaves a screenshot in build/js-browser/page.png (from the top of the tree).
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { bundledSamples, cli, cliRaw, root } from '../test/support.js';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const artefacts = join(root, 'build', 'js-browser');
const pageUrl = pathToFileURL(join(root, 'web', 'index.html')).href;

let browser;
let page;
let work;
const problems = [];

before(async () => {
  assert.ok(existsSync(join(root, 'web', 'adpcmdec-page.js')), 'web/adpcmdec-page.js is missing: npm run build first');
  mkdirSync(artefacts, { recursive: true });
  work = mkdtempSync(join(tmpdir(), 'adpcmdec-page-'));
  const args = ['--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 1100 });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: work, eventsEnabled: true });
  await page.goto(pageUrl);
  await page.waitForFunction(() => /Decoder ready/.test(document.querySelector('#status').textContent), { timeout: 20000 });
});

after(async () => {
  if (page) await page.screenshot({ path: join(artefacts, 'page.png'), fullPage: true }).catch(() => {});
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function openFiles(...files) {
  const input = await page.$('#file-input');
  await input.uploadFile(...files);
}

async function waitForSections(count) {
  await page.waitForFunction(
    (n) => {
      const all = document.querySelectorAll('.file');
      return all.length >= n && [...all].every((s) => s.dataset.state !== 'decoding');
    },
    { timeout: 20000 },
    count,
  );
}

function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

async function waitForDownload(name) {
  const target = join(work, name);
  for (let i = 0; i < 200; ++i) {
    if (existsSync(target) && !readdirSync(work).some((f) => f.endsWith('.crdownload'))) return readFileSync(target);
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download ${name} in ${work}`);
}

test('the bundled samples decode, show their facts and save the same PCM as the command-line decoder', async () => {
  await openFiles(...bundledSamples);
  await waitForSections(2);
  const shown = await page.$$eval('.file', (sections) => sections.map((s) => ({
    name: s.querySelector('.file-name').textContent,
    state: s.dataset.state,
    error: s.querySelector('.file-error').textContent,
    duration: s.querySelector('.duration').textContent,
    channels: s.querySelector('.fact-channels').textContent,
    format: s.querySelector('.fact-format').textContent,
    canvases: s.querySelectorAll('canvas').length,
    inked: [...s.querySelectorAll('canvas')].map((c) => {
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 3; i < d.length; i += 4) if (d[i] !== 0) ++n;
      return n;
    }),
  })));
  for (const [i, file] of bundledSamples.entries()) {
    const s = shown[i];
    assert.equal(s.state, 'ready', `${s.name}: ${s.error}`);
    const tool = execFileSync(cli(), ['--info', file], { encoding: 'utf8' });
    const channels = s.name.includes('stereo') ? 2 : 1;
    const rate = Number(/(\d+) Hz/.exec(tool)[1]);
    const frames = cliRaw(file).length / channels;
    assert.equal(s.duration, `${(frames / rate).toFixed(3)} s`, `${s.name}: duration`);
    assert.equal(s.canvases, channels, `${s.name}: one waveform per channel`);
    for (const n of s.inked) assert.ok(n > 1000, `${s.name}: the waveform is drawn`);
    assert.match(s.format, channels === 2 ? /Microsoft ADPCM/ : /IMA ADPCM/);
  }

  for (const [i, file] of bundledSamples.entries()) {
    await page.click(`.file:nth-of-type(${i + 1}) .save`);
    const name = file.split('/').pop().replace(/\.wav$/, '.pcm.wav');
    const saved = await waitForDownload(name);
    const reference = join(work, `reference-${i}.wav`);
    execFileSync(cli(), [file, reference], { stdio: 'ignore' });
    const raw = cliRaw(file);
    assert.equal(sha256(saved.subarray(44)), sha256(Buffer.from(raw.buffer)), `${name}: samples`);
    assert.equal(sha256(saved), sha256(readFileSync(reference)), `${name}: the whole file equals adpcmdec's`);
  }
});

test('play starts Web Audio and moves the cursor; pause stops it', async () => {
  await page.click('.file:nth-of-type(1) .play');
  await page.waitForFunction(() => document.body.dataset.audioState === 'running', { timeout: 10000 });
  assert.equal(await page.$eval('.file:nth-of-type(1)', (s) => s.dataset.playing), 'true');
  await page.waitForFunction(
    () => parseFloat(document.querySelector('.file:nth-of-type(1) .cursor').style.left) > 0,
    { timeout: 10000 },
  );
  assert.equal(await page.$eval('.file:nth-of-type(1) .play', (b) => b.textContent), 'Pause');
  await page.click('.file:nth-of-type(1) .play');
  assert.equal(await page.$eval('.file:nth-of-type(1)', (s) => s.dataset.playing), 'false');
});

test('a malformed file shows the reader\'s message, and the other files stay', async () => {
  const broken = join(work, 'broken.wav');
  writeFileSync(broken, Buffer.from('RIFX this is not a wave file at all'));
  const truncated = join(work, 'no-data.wav');
  writeFileSync(truncated, readFileSync(bundledSamples[0]).subarray(0, 40));
  await openFiles(broken, truncated);
  await waitForSections(4);
  const errors = await page.$$eval('.file[data-state=error] .file-error', (els) => els.map((e) => e.textContent));
  assert.equal(errors.length, 2);
  assert.match(errors[0], /^Cannot decode this file: .*WAVE/);
  assert.match(errors[1], /^Cannot decode this file: .*(data|fmt)/);
  assert.equal(await page.$$eval('.file[data-state=ready]', (els) => els.length), 2);
  assert.equal(await page.$eval('#page-error', (e) => e.hidden), true);
  assert.deepEqual(problems, []);
});

test('a file dropped on the page opens like one from the file input', async () => {
  const before = await page.$$eval('.file', (els) => els.length);
  const b64 = readFileSync(bundledSamples[1]).toString('base64');
  await page.evaluate((data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'dropped.wav', { type: 'audio/wav' }));
    document.querySelector('#drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, b64);
  await waitForSections(before + 1);
  const last = await page.$eval('.file:last-of-type', (s) => ({
    name: s.querySelector('.file-name').textContent, state: s.dataset.state, channels: s.querySelector('.fact-channels').textContent,
  }));
  assert.deepEqual(last, { name: 'dropped.wav', state: 'ready', channels: '2 (stereo)' });
});
