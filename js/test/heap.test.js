// SPDX-License-Identifier: MIT
// Every path through the wrapper gives its WebAssembly memory back: 10,000
// decodes (successful, refused, streaming) leave the binding with no live
// block and the module's memory at the size it had after the first round.
import assert from 'node:assert/strict';
import { test } from 'node:test';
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
