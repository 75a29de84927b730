// SPDX-License-Identifier: MIT
// encodeWav writes the 16-bit PCM WAVE file that the command-line decoder
// writes, byte for byte, from either output shape of decodeWav, and checks
// what it is given.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { bundledSamples, cli, loadPackage, readBytes } from './support.js';

test("encodeWav writes adpcmdec's PCM file from 16-bit or float samples", async (t) => {
  const pkg = await loadPackage();
  const work = mkdtempSync(join(tmpdir(), 'adpcmdec-encode-'));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  for (const [i, file] of bundledSamples.entries()) {
    const out = join(work, `${i}.wav`);
    execFileSync(cli(), [file, out], { stdio: 'ignore' });
    const reference = new Uint8Array(readFileSync(out));
    const bytes = readBytes(file);
    const decoded = pkg.decodeWav(bytes);
    const float = pkg.decodeWav(bytes, { output: 'float32' });
    const made = [
      ['a decodeWav result', pkg.encodeWav(decoded)],
      ['float planes', pkg.encodeWav(float.channelData, { sampleRate: float.sampleRate })],
      ['a float result', pkg.encodeWav(float)],
      ['Int16Array', pkg.encodeWav(decoded.samples, { sampleRate: decoded.sampleRate, channels: decoded.channels })],
    ];
    for (const [what, wav] of made) {
      assert.ok(wav instanceof Uint8Array, what);
      assert.deepEqual(wav, reference, `${file}: from ${what}`);
    }
  }
  // Floats beyond full scale are clamped, and round to the nearest step.
  const clamped = pkg.encodeWav([new Float32Array([2, -2, 0.5 / 32768 + 1e-7, -1, 1])], { sampleRate: 8000 });
  assert.deepEqual([...new Int16Array(clamped.buffer.slice(44))], [32767, -32768, 1, -32768, 32767]);
  const table = [
    [() => pkg.encodeWav(new Int16Array(3), { sampleRate: 8000, channels: 2 }), RangeError],
    [() => pkg.encodeWav(new Int16Array(4), { channels: 2 }), RangeError],
    [() => pkg.encodeWav([new Float32Array(3), new Float32Array(4)], { sampleRate: 8000 }), RangeError],
    [() => pkg.encodeWav(new Float32Array(4), { sampleRate: 8000 }), TypeError],
    [() => pkg.encodeWav('samples', { sampleRate: 8000 }), TypeError],
  ];
  for (const [call, type] of table) assert.throws(call, type);
  assert.equal(pkg.encodeWav(new Int16Array(0), { sampleRate: 8000 }).length, 44);
});
