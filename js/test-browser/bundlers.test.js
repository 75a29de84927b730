// SPDX-License-Identifier: MIT
// The package as bundlers see it: a small app that imports adpcmdec, installed
// from the `npm pack` tarball, is bundled by esbuild, webpack, rollup (with
// its node-resolve plugin) and vite, each at its default settings, served on
// 127.0.0.1 and opened in headless Chromium. There it decodes a sample with
// decodeWav and streams it from fetch through WavStream; both must equal the
// command-line decoder's samples, with no failed request, no error, and no
// Node-only code in the bundle. Screenshots: build/js-browser/bundle-NAME.png.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { bundledSamples, cliRaw, pkgDir, root } from '../test/support.js';
import { folderServer } from '../../web/serve.mjs';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const artefacts = join(root, 'build', 'js-browser');
const sample = bundledSamples[1];

const appSource = `import { init, decodeWav, WavStream } from 'adpcmdec';

const hex = async (samples) =>
  [...new Uint8Array(await crypto.subtle.digest('SHA-256', samples))].map((b) => b.toString(16).padStart(2, '0')).join('');

async function main() {
  const how = await init();
  const whole = decodeWav(new Uint8Array(await (await fetch('./sample.wav')).arrayBuffer()));
  const pieces = [];
  // A URL of its own: the cached body of the first fetch would come at once.
  const reader = (await fetch('./sample.wav?streamed')).body.pipeThrough(new WavStream()).getReader();
  for (let r; !(r = await reader.read()).done; ) pieces.push(r.value);
  const streamed = new Int16Array(pieces.reduce((n, p) => n + p.length, 0));
  pieces.reduce((at, p) => (streamed.set(p, at), at + p.length), 0);
  const result = { simd: how.simd, frames: whole.frames, channels: whole.channels, hash: await hex(whole.samples),
    streamHash: await hex(streamed), pieces: pieces.length };
  document.querySelector('#result').textContent = JSON.stringify(result, null, 1);
  document.title = 'decoded';
}
main().catch((e) => {
  document.querySelector('#result').textContent = 'failed: ' + e.message;
  document.title = 'failed';
});
`;

const page = (script) => `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>bundled</title><link rel="icon" href="data:,"></head>
<body style="font: 15px system-ui; margin: 24px"><h1 id="bundler"></h1><pre id="result">decoding…</pre>
${script}
</body></html>
`;

// Each bundler at its defaults, from the app folder into its own out folder.
const bundlers = {
  async esbuild(app, out) {
    const esbuild = await import('esbuild');
    await esbuild.build({ absWorkingDir: app, entryPoints: ['src/main.js'], bundle: true, outfile: join(out, 'main.js'), logLevel: 'warning' });
    writeFileSync(join(out, 'index.html'), page('<script src="main.js"></script>'));
  },
  async webpack(app, out) {
    const webpack = (await import('webpack')).default;
    const stats = await new Promise((resolve, reject) => {
      webpack({ context: app, entry: './src/main.js', mode: 'production', output: { path: out } }, (e, s) => (e ? reject(e) : resolve(s)));
    });
    if (stats.hasErrors() || stats.hasWarnings()) throw new Error(stats.toString({ all: false, errors: true, warnings: true }));
    writeFileSync(join(out, 'index.html'), page('<script src="main.js"></script>'));
  },
  async rollup(app, out) {
    const { rollup } = await import('rollup');
    const { nodeResolve } = await import('@rollup/plugin-node-resolve');
    const warnings = [];
    const bundle = await rollup({ input: join(app, 'src', 'main.js'), plugins: [nodeResolve()], onwarn: (w) => warnings.push(w.message) });
    await bundle.write({ file: join(out, 'main.js') });
    await bundle.close();
    assert.deepEqual(warnings, [], 'rollup warnings');
    writeFileSync(join(out, 'index.html'), page('<script type="module" src="main.js"></script>'));
  },
  async vite(app, out) {
    const { build } = await import('vite');
    writeFileSync(join(app, 'index.html'), page('<script type="module" src="/src/main.js"></script>'));
    await build({ root: app, logLevel: 'warn', build: { outDir: out, emptyOutDir: true } });
  },
};

let work;
let app;
let browser;

before(async () => {
  mkdirSync(artefacts, { recursive: true });
  work = mkdtempSync(join(tmpdir(), 'adpcmdec-bundlers-'));
  const packed = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', work], { cwd: pkgDir, encoding: 'utf8' }));
  app = join(work, 'app');
  mkdirSync(join(app, 'src'), { recursive: true });
  writeFileSync(join(app, 'package.json'), JSON.stringify({ name: 'bundled-app', private: true, type: 'module' }));
  writeFileSync(join(app, 'src', 'main.js'), appSource);
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', join(work, packed[0].filename)], { cwd: app, stdio: 'ignore' });
  const args = ['--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
});

after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function filesIn(dir) {
  return readdirSync(dir, { recursive: true }).map((f) => join(dir, f)).filter((f) => statSync(f).isFile());
}

const reference = cliRaw(sample);
const referenceHash = createHash('sha256').update(new Uint8Array(reference.buffer)).digest('hex');

for (const name of Object.keys(bundlers)) {
  test(`${name} bundles the package; the bundle decodes a sample exactly in Chromium`, async (t) => {
    const out = join(work, `out-${name}`);
    mkdirSync(out, { recursive: true });
    await bundlers[name](app, out);
    copyFileSync(sample, join(out, 'sample.wav'));
    const scripts = filesIn(out).filter((f) => /\.(js|mjs)$/.test(f));
    const bytes = scripts.reduce((n, f) => n + statSync(f).size, 0);
    t.diagnostic(`${name}: ${scripts.length} script file(s), ${bytes} bytes`);
    for (const f of scripts) assert.doesNotMatch(readFileSync(f, 'utf8'), /node:fs|require\(["']fs["']\)/, `${f}: Node-only code`);

    // Served at the root, as such an app is deployed (vite's links start
    // with /); the sample in small pieces with pauses, so that the stream
    // from fetch comes in many chunks.
    const files = folderServer(out).listeners('request')[0];
    const server = createServer((request, response) => {
      if (request.url.split('?')[0] !== '/sample.wav') return files(request, response);
      const body = readFileSync(join(out, 'sample.wav'));
      response.writeHead(200, { 'content-type': 'audio/wav', 'content-length': body.length });
      let at = 0;
      const next = () => {
        if (at >= body.length) return response.end();
        response.write(body.subarray(at, at + 8192));
        at += 8192;
        setTimeout(next, 3);
      };
      next();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    t.after(() => server.close());
    const tab = await browser.newPage();
    const problems = [];
    tab.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    tab.on('console', (m) => m.type() === 'error' && problems.push(`console error: ${m.text()}`));
    tab.on('response', (r) => r.status() >= 400 && problems.push(`HTTP ${r.status()}: ${r.url()}`));
    tab.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} (${r.failure()?.errorText})`));
    try {
      await tab.goto(`http://127.0.0.1:${server.address().port}/`);
      await tab.evaluate((n) => { document.querySelector('#bundler').textContent = `adpcmdec bundled by ${n}`; }, name);
      await tab.waitForFunction(() => document.title !== 'bundled', { timeout: 20000 });
      await tab.screenshot({ path: join(artefacts, `bundle-${name}.png`) });
      const text = await tab.$eval('#result', (e) => e.textContent);
      assert.doesNotMatch(text, /^failed/, text);
      const got = JSON.parse(text);
      assert.equal(got.frames * got.channels, reference.length);
      assert.equal(got.hash, referenceHash, 'decodeWav');
      assert.equal(got.streamHash, referenceHash, 'WavStream from fetch');
      assert.equal(got.simd, true);
      assert.ok(got.pieces > 1, `the stream came in ${got.pieces} piece(s)`);
      assert.deepEqual(problems, []);
    } finally {
      await tab.close();
    }
  });
}
