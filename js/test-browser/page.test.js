// SPDX-License-Identifier: MIT
// The page in Debian's headless Chromium, used as a person would, served as
// web/serve.mjs serves it: open the bundled samples through the file input,
// read the facts shown, save the PCM and compare it with the command-line
// decoder's, play, open broken, cut, empty and PCM files, use the keys, and
// look at it 390 pixels wide. Also opened from file://, with the committed
// page script. Leaves screenshots in build/js-browser/ (from the top of the
// tree): page.png, page-390.png, page-file.png.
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
import { folderServer } from '../../web/serve.mjs';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const artefacts = join(root, 'build', 'js-browser');
const fileUrl = pathToFileURL(join(root, 'web', 'index.html')).href;

let server;
let browser;
let page;
let work;
const problems = [];

before(async () => {
  assert.ok(existsSync(join(root, 'web', 'adpcmdec-page.js')), 'web/adpcmdec-page.js is missing: npm run build first');
  mkdirSync(artefacts, { recursive: true });
  work = mkdtempSync(join(tmpdir(), 'adpcmdec-page-'));
  server = folderServer(join(root, 'web'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const args = ['--autoplay-policy=no-user-gesture-required', '--disable-background-networking', '--disable-component-update',
    '--no-first-run', '--disable-sync'];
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
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => /Decoder ready/.test(document.querySelector('#status').textContent), { timeout: 20000 });
});

after(async () => {
  if (page) await page.screenshot({ path: join(artefacts, 'page.png'), fullPage: true }).catch(() => {});
  await browser?.close();
  server?.close();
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

// Facts and state of the last `n` file sections.
async function lastSections(n) {
  return page.$$eval('.file', (all, k) => all.slice(-k).map((s) => ({
    name: s.querySelector('.file-name').textContent,
    state: s.dataset.state,
    error: s.querySelector('.file-error').textContent,
    format: s.querySelector('.fact-format').textContent,
    channels: s.querySelector('.fact-channels').textContent,
    rate: s.querySelector('.fact-rate').textContent,
    duration: s.querySelector('.duration').textContent,
    frames: s.querySelector('.fact-frames').textContent,
    warnings: [...s.querySelectorAll('.fact-warnings li')].map((li) => ({ text: li.textContent, title: li.title })),
    warningsText: s.querySelector('.fact-warnings').textContent,
    playDisabled: s.querySelector('.play').disabled,
  })), n);
}

test('warnings read in plain words, the reader\'s words on hover; a file of no samples shows its facts and cannot play', async () => {
  const bytes = readFileSync(bundledSamples[0]);
  const cut = join(work, 'cut.wav');
  writeFileSync(cut, bytes.subarray(0, bytes.length - 5000));
  const empty = join(work, 'empty.wav');
  const header = Buffer.from(bytes.subarray(0, 60)); // fmt and fact, then the data chunk's header
  header.writeUInt32LE(0, 56); // data size 0: nothing to decode
  writeFileSync(empty, header);
  const before = await page.$$eval('.file', (els) => els.length);
  await openFiles(cut, empty);
  await waitForSections(before + 2);
  const [c, e] = await lastSections(2);
  assert.equal(c.state, 'ready', c.error);
  const claimed = cliRaw(bundledSamples[0]).length;
  const present = cliRaw(cut).length;
  assert.equal(c.warnings[0].text, `The file ends early: ${present.toLocaleString('en')} of ${claimed.toLocaleString('en')} samples are there.`);
  assert.match(c.warnings[0].title, /^The reader says: the file ends before the data chunk's claimed size; the fact sample count/);
  assert.equal(c.warnings.length, 1, JSON.stringify(c.warnings));
  assert.equal(e.state, 'ready', e.error);
  assert.deepEqual([e.format, e.channels, e.duration, e.frames, e.playDisabled],
    ['IMA ADPCM (format tag 0x11), 505 samples in 256-byte blocks', '1 (mono)', '0.000 s', '(0 samples per channel)', true]);
  assert.ok(e.warnings.some((w) => /does not say how long/.test(w.text)), JSON.stringify(e.warnings));
  await page.keyboard.press('Space'); // nothing to play: no error, nothing changes
  assert.deepEqual(problems, []);
});

test('PCM and float WAVE files open, play and save', async () => {
  const made = [
    ['pcm16.wav', ['-b', '16', '-e', 'signed'], 'PCM, 16-bit (format tag 1)'],
    ['pcm24.wav', ['-b', '24', '-e', 'signed'], 'PCM, 24-bit (format tag 1)'],
    ['float.wav', ['-b', '32', '-e', 'float'], 'IEEE float, 32-bit (format tag 3)'],
  ];
  for (const [name, encoding] of made) {
    execFileSync('sox', ['-D', '-n', '-r', '22050', '-c', '2', ...encoding, join(work, name), 'synth', '1.5', 'sine', '300', 'sine', '500', 'vol', '0.5']);
  }
  const before = await page.$$eval('.file', (els) => els.length);
  await openFiles(...made.map(([name]) => join(work, name)));
  await waitForSections(before + 3);
  const shown = await lastSections(3);
  for (const [i, [name, , format]] of made.entries()) {
    const s = shown[i];
    assert.equal(s.state, 'ready', `${name}: ${s.error}`);
    assert.deepEqual([s.format, s.channels, s.rate, s.duration, s.frames, s.warningsText, s.playDisabled],
      [format, '2 (stereo)', '22,050 Hz', '1.500 s', '(33,075 samples per channel)', 'none', false], name);
  }
  // 16-bit PCM saves as the very same samples.
  await page.click(`.file:nth-of-type(${before + 1}) .save`);
  const saved = await waitForDownload('pcm16.pcm.wav');
  assert.equal(sha256(saved.subarray(44)), sha256(readFileSync(join(work, 'pcm16.wav')).subarray(44)));
  await page.click(`.file:nth-of-type(${before + 2}) .play`);
  await page.waitForFunction((n) => parseFloat(document.querySelector(`.file:nth-of-type(${n}) .cursor`).style.left) > 0, { timeout: 10000 }, before + 2);
  await page.click(`.file:nth-of-type(${before + 2}) .play`);
  assert.deepEqual(problems, []);
});

test('keys: space plays and pauses the file last used, the arrows move it 5 seconds', async () => {
  const long = join(work, 'twelve-seconds.wav');
  execFileSync('sox', ['-D', '-n', '-r', '8000', '-c', '1', '-e', 'ima-adpcm', long, 'synth', '12', 'sine', '440', 'vol', '0.5']);
  const before = await page.$$eval('.file', (els) => els.length);
  await openFiles(long);
  await waitForSections(before + 1);
  const n = before + 1;
  const state = () => page.$eval(`.file:nth-of-type(${n})`, (s) => ({ playing: s.dataset.playing, position: s.querySelector('.position').textContent }));
  await page.click(`.file:nth-of-type(${n}) .file-name`); // makes it the current file
  await page.keyboard.press('ArrowRight');
  assert.equal((await state()).position, '0:05.000 / 0:12.000');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowLeft');
  assert.equal((await state()).position, '0:05.000 / 0:12.000');
  const scrolled = await page.evaluate(() => window.scrollY);
  await page.keyboard.press('Space');
  assert.equal((await state()).playing, 'true');
  await page.waitForFunction((k) => !document.querySelector(`.file:nth-of-type(${k}) .position`).textContent.startsWith('0:05.000'), {}, n);
  await page.keyboard.press('Space');
  const paused = await state();
  assert.equal(paused.playing, 'false');
  assert.match(paused.position, /^0:05\.\d{3} \/ 0:12\.000$/);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  assert.equal((await state()).position, '0:00.000 / 0:12.000');
  assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'space scrolled the page');
  assert.deepEqual(problems, []);
});

test('390 pixels wide: nothing sticks out and the clock keeps to one line', async () => {
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await page.evaluate(() => window.scrollTo(0, 0));
  const layout = await page.evaluate(() => {
    const clock = document.querySelector('.file .position');
    const line = parseFloat(getComputedStyle(clock).lineHeight) || 20;
    const controls = [...document.querySelectorAll('.file .controls button')].map((b) => b.getBoundingClientRect());
    return {
      scrollWidth: document.documentElement.scrollWidth,
      clockLines: Math.round(clock.getBoundingClientRect().height / line),
      buttonsInside: controls.every((r) => r.left >= 0 && r.right <= 390),
    };
  });
  await page.screenshot({ path: join(artefacts, 'page-390.png'), fullPage: false });
  assert.ok(layout.scrollWidth <= 390, `the page is ${layout.scrollWidth} px wide`);
  assert.equal(layout.clockLines, 1);
  assert.ok(layout.buttonsInside);
  await page.setViewport({ width: 1100, height: 1100 });
});

test('from file://, the committed page script decodes a file', async () => {
  const other = await browser.newPage();
  try {
    const errors = [];
    other.on('pageerror', (e) => errors.push(e.message));
    await other.goto(fileUrl);
    await other.waitForFunction(() => /Decoder ready/.test(document.querySelector('#status').textContent), { timeout: 20000 });
    await (await other.$('#file-input')).uploadFile(bundledSamples[1]);
    await other.waitForFunction(() => document.querySelector('.file')?.dataset.state === 'ready', { timeout: 20000 });
    await other.screenshot({ path: join(artefacts, 'page-file.png'), fullPage: true });
    assert.deepEqual(errors, []);
  } finally {
    await other.close();
  }
});
