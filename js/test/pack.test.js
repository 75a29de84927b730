// SPDX-License-Identifier: MIT
// `npm pack` gives a tarball with the built package that installs into an
// empty folder, where a plain `node` script decodes a sample through each
// entry point: import (ES module), and require() with Node's require(esm)
// turned off, as Node 18 has it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { bundledSamples, cliRaw, pkgDir } from './support.js';

const decodeAndHash = (load) => `
  const { readFileSync } = require('node:fs');
  const { createHash } = require('node:crypto');
  (async () => {
    const pkg = await ${load};
    const how = await pkg.init();
    const out = pkg.decodeWav(readFileSync(process.argv[1]));
    const hash = createHash('sha256').update(new Uint8Array(out.samples.buffer)).digest('hex');
    console.log(JSON.stringify({ frames: out.frames, channels: out.channels, hash, simd: how.simd, stream: typeof pkg.WavStream }));
  })().catch((e) => { console.error(e); process.exit(1); });`;

test('npm pack installs into an empty folder; import and require() decode a sample there', (t) => {
  const work = mkdtempSync(join(tmpdir(), 'adpcmdec-pack-'));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  const packed = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', work], { cwd: pkgDir, encoding: 'utf8' }));
  const names = packed[0].files.map((f) => f.path).sort();
  assert.deepEqual(names, ['LICENSE', 'README.md', 'dist/adpcmdec-simd.wasm', 'dist/adpcmdec.wasm', 'dist/api.js', 'dist/browser.js',
    'dist/decoder.js', 'dist/encode.js', 'dist/index.cjs', 'dist/index.d.cts', 'dist/index.d.ts', 'dist/instance.js', 'dist/modules.js',
    'dist/node.js', 'dist/stream.js', 'dist/wav.js', 'package.json']);
  const app = join(work, 'app');
  mkdirSync(app);
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', join(work, packed[0].filename)], { cwd: app, stdio: 'ignore' });
  const runs = [
    ['import', ['--input-type=commonjs', '-e', decodeAndHash("import('adpcmdec')")]],
    ['require', ['--no-experimental-require-module', '--input-type=commonjs', '-e', decodeAndHash("Promise.resolve(require('adpcmdec'))")]],
  ];
  for (const sample of bundledSamples) {
    const reference = cliRaw(sample);
    const hash = createHash('sha256').update(new Uint8Array(reference.buffer)).digest('hex');
    for (const [how, args] of runs) {
      const got = JSON.parse(execFileSync('node', [...args, sample], { cwd: app, encoding: 'utf8' }));
      assert.equal(got.frames * got.channels, reference.length, `${how}: ${sample}`);
      assert.equal(got.hash, hash, `${how}: ${sample}`);
      assert.equal(got.stream, 'function', `${how}: WavStream`);
    }
  }
  // The CommonJS entry is what require() resolves to, not require(esm).
  const resolved = execFileSync('node', ['--no-experimental-require-module', '-p', "require.resolve('adpcmdec')"], { cwd: app, encoding: 'utf8' });
  assert.match(resolved.trim(), /dist[\\/]index\.cjs$/);
});
