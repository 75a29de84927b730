// SPDX-License-Identifier: MIT
// Every path through the wrapper gives its WebAssembly memory back: 10,000
// decodes (successful, refused, streaming) leave the binding with no live
// block and the module's memory at the size it had after the first round.
v8.setFlagsFromString('--expose-gc');
import assert from 'node:assert/strict';
import { test } from 'node:test';
import v8 from 'node:v8';
import vm from 'node:vm';
import { bundledSamples, loadPackage, readBytes, riffChunks } from './support.js';

test('10,000 decodes do not grow the wasm heap', async () => {
  const pkg = await loadPackage();
  const good = bundledSamples.map(readBytes);
  const bad = [new Uint8Array(0), good[0].subarray(0, 52), good[1].slice().fill(0x55, 20, 22)];
  const stream = riffChunks(good[1]);
  const round = (i) => {
    const bytes = good[i % good.length];
    if (i % 5 === 0) pkg.wavInfo(bytes);
    pkg.decodeWav(bytes, i % 3 === 0 ? { start: i % 4000, frames: 3000 } : {});
    if (i % 10 === 0) assert.throws(() => pkg.decodeWav(bad[i % bad.length]));
    if (i % 7 === 0) {
      const d = new pkg.Decoder(stream.fmt);
      try {
        d.decode(stream.data.subarray(0, 1000 + (i % 3000)));
      } finally {
        d.free();
      }
    }
  };
  for (let i = 0; i < 50; ++i) round(i);
  const before = pkg.heapStats();
  assert.equal(before.liveBlocks, 0);
  for (let i = 0; i < 10000; ++i) round(i);
  const afterStats = pkg.heapStats();
  assert.equal(afterStats.liveBlocks, 0, 'blocks left allocated');
  assert.equal(afterStats.memoryBytes, before.memoryBytes, 'the module memory grew');
});

test('a Decoder costs its state and held bytes; forgotten ones are collected; no memory says so', async (t) => {
  // The package under test, with a handle on its instance's exports, so that
  // the heap can be filled from outside.
  const realInstantiate = WebAssembly.instantiate;
  let exports = null;
  WebAssembly.instantiate = async (...args) => {
    const made = await realInstantiate(...args);
    exports = (made.instance ?? made).exports;
    return made;
  };
  let pkg;
  try {
    pkg = await loadPackage('oom');
  } finally {
    WebAssembly.instantiate = realInstantiate;
  }
  const { fmt, data } = riffChunks(readBytes(bundledSamples[1]));
  const start = pkg.heapStats();
  let decoders = [];
  for (let i = 0; i < 20000; ++i) {
    const d = new pkg.Decoder(fmt);
    d.decode(data.subarray(0, 13 + (i % 700))); // some hold bytes over
    decoders.push(d);
  }
  const grown = pkg.heapStats().memoryBytes - start.memoryBytes;
  assert.ok(grown <= 20000 * 256, `20,000 decoders took ${grown} bytes`);
  assert.equal(pkg.heapStats().liveBlocks, 20000);

  // Dropped without free(): the FinalizationRegistry gives their memory back.
  decoders = null;
  const gc = vm.runInNewContext('gc');
  for (let i = 0; i < 50 && pkg.heapStats().liveBlocks > 0; ++i) {
    gc();
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.equal(pkg.heapStats().liveBlocks, 0, 'forgotten decoders were not freed');

  // A full heap (untouched, so it costs no real memory) is reported as such.
  const hogs = [];
  for (const size of [256 << 20, 1 << 20, 1 << 14, 1 << 10, 64, 8]) {
    for (let a; (a = exports.adj_alloc(size)) !== 0; ) hogs.push(a);
  }
  t.after(() => hogs.forEach((a) => exports.adj_free(a)));
  const outOfMemory = (e) => e instanceof RangeError && /out of WebAssembly memory/.test(e.message);
  assert.throws(() => new pkg.Decoder(fmt), outOfMemory);
  assert.throws(() => pkg.decodeWav(readBytes(bundledSamples[0])), outOfMemory);
  assert.throws(() => new pkg.WavStream().decode(readBytes(bundledSamples[0])), outOfMemory);
  hogs.forEach((a) => exports.adj_free(a));
  hogs.length = 0;
  assert.equal(pkg.heapStats().liveBlocks, 0);
  assert.equal(pkg.decodeWav(readBytes(bundledSamples[0])).frames, pkg.wavInfo(readBytes(bundledSamples[0])).frames);
});
