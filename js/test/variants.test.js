// SPDX-License-Identifier: MIT
// The SIMD and the plain WebAssembly build decode the same samples, and the
// loader picks the one the engine can run.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { assertSamplesEqual, bundledSamples, loadPackage, makeEncodedFiles, readBytes, riffChunks } from './support.js';

let encoded;
before(() => {
  encoded = makeEncodedFiles();
});
after(() => encoded?.cleanup());

test('SIMD and non-SIMD builds give identical samples', async () => {
  const simd = await loadPackage('simd');
  const plain = await loadPackage('plain');
  assert.equal(simd.simdEnabled(), true);
  assert.equal(plain.simdEnabled(), false);
  // The SIMD build runs the decoder's vector code, the plain one the portable code.
  assert.equal(simd.vectorCode(), 'sse4.1');
  assert.equal(plain.vectorCode(), 'portable');
  for (const file of [...bundledSamples, ...encoded.files.map((f) => f.file)]) {
    const bytes = readBytes(file);
    assertSamplesEqual(assert, simd.decodeWav(bytes).samples, plain.decodeWav(bytes).samples, file);
    const { fmt, data } = riffChunks(bytes);
    const a = new simd.Decoder(fmt);
    const b = new plain.Decoder(fmt);
    assertSamplesEqual(assert, a.decode(data), b.decode(data), `${file} (Decoder)`);
    a.free();
    b.free();
  }
});

test('the default choice follows the engine\'s SIMD support; init is idempotent', async () => {
  const pkg = await loadPackage('auto');
  assert.equal(pkg.simdEnabled(), pkg.simdSupported());
  const first = pkg.init();
  assert.equal(pkg.init({ simd: false }), first);
  assert.deepEqual(await first, { simd: pkg.simdSupported(), vectorCode: pkg.simdSupported() ? 'sse4.1' : 'portable' });
});
