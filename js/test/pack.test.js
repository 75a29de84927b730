// SPDX-License-Identifier: MIT
// `npm pack` gives a tarball with the built package that installs into an
// empty folder, where a plain `node -e` script decodes a sample.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { bundledSamples, cliRaw, pkgDir } from './support.js';

test('npm pack installs into an empty folder and decodes a sample there', (t) => {
  const work = mkdtempSync(join(tmpdir(), 'adpcmdec-pack-'));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  const packed = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', work], { cwd: pkgDir, encoding: 'utf8' }));
  const names = packed[0].files.map((f) => f.path).sort();
  assert.deepEqual(names, ['LICENSE', 'README.md', 'dist/adpcmdec-simd.wasm', 'dist/adpcmdec.wasm', 'dist/index.d.ts',
    'dist/index.js', 'dist/locate.js', 'package.json']);
  const app = join(work, 'app');
  mkdirSync(app);
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', join(work, packed[0].filename)], { cwd: app, stdio: 'ignore' });
  const script = `
    import { init, decodeWav } from 'adpcmdec';
    import { readFileSync } from 'node:fs';
    import { createHash } from 'node:crypto';
    const how = await init();
    const out = decodeWav(readFileSync(process.argv[1]));
    const hash = createHash('sha256').update(new Uint8Array(out.samples.buffer)).digest('hex');
    console.log(JSON.stringify({ frames: out.frames, channels: out.channels, hash, simd: how.simd }));`;
  for (const sample of bundledSamples) {
    const got = JSON.parse(execFileSync('node', ['--input-type=module', '-e', script, sample], { cwd: app, encoding: 'utf8' }));
    const reference = cliRaw(sample);
    assert.equal(got.frames * got.channels, reference.length);
    assert.equal(got.hash, createHash('sha256').update(new Uint8Array(reference.buffer)).digest('hex'));
  }
});
