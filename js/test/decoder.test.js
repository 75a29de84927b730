// SPDX-License-Identifier: MIT
// The streaming Decoder on raw block streams (the data chunks of real files):
// one call equals the command-line decoder; chunks of random sizes, a flush
// at a block start and a freed decoder behave as documented.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  assertSamplesEqual, bundledSamples, cliRaw, loadPackage, makeEncodedFiles, randomSizes, readBytes, riffChunks,
} from './support.js';

let pkg;
let encoded;
let files;
before(async () => {
  pkg = await loadPackage();
  encoded = makeEncodedFiles();
  files = [...bundledSamples, ...encoded.files.map((f) => f.file)];
});
after(() => encoded?.cleanup());

function newDecoder(fmt) {
  return new pkg.Decoder({
    formatTag: fmt.formatTag, channels: fmt.channels, sampleRate: fmt.sampleRate, blockAlign: fmt.blockAlign, extra: fmt.extra,
  });
}

function decodeInChunks(fmt, data, sizes) {
  const d = newDecoder(fmt);
  try {
    const parts = [];
    let at = 0;
    for (const n of sizes) {
      parts.push(d.decode(data.subarray(at, at + n)));
      at += n;
    }
    const all = new Int16Array(parts.reduce((s, p) => s + p.length, 0));
    let o = 0;
    for (const p of parts) {
      all.set(p, o);
      o += p.length;
    }
    return all;
  } finally {
    d.free();
  }
}

describe('Decoder', () => {
  test('one call decodes the data chunk as the command-line decoder does', () => {
    for (const file of files) {
      const { fmt, data } = riffChunks(readBytes(file));
      const ours = decodeInChunks(fmt, data, [data.length]);
      const reference = cliRaw(file);
      // The tool trims the last block's padding by the fact chunk; the raw
      // stream has no fact, so it yields whole blocks: at most one block more.
      const framesPerBlock = new DataView(fmt.extra.buffer, fmt.extra.byteOffset).getUint16(0, true);
      assert.ok(ours.length >= reference.length, `${file}: fewer samples than the tool`);
      assert.ok(ours.length - reference.length < framesPerBlock * fmt.channels, `${file}: more than a block past the tool`);
      assertSamplesEqual(assert, ours.subarray(0, reference.length), reference, file);
    }
  });

  test('chunks of random sizes give the samples of one call', () => {
    for (const [index, file] of files.entries()) {
      const { fmt, data } = riffChunks(readBytes(file));
      const whole = decodeInChunks(fmt, data, [data.length]);
      for (const max of [1, 13, 700, 70000]) {
        const sizes = randomSizes(index * 31 + max, data.length, max);
        assertSamplesEqual(assert, decodeInChunks(fmt, data, sizes), whole, `${file} in chunks up to ${max}`);
      }
    }
  });

  test('a chunk may be empty, and a cut unit waits for the next chunk', () => {
    const { fmt, data } = riffChunks(readBytes(bundledSamples[1]));
    const d = newDecoder(fmt);
    try {
      assert.equal(d.decode(new Uint8Array(0)).length, 0);
      // 13 bytes: one short of a Microsoft ADPCM stereo header.
      assert.equal(d.decode(data.subarray(0, 13)).length, 0);
      const rest = d.decode(data.subarray(13, fmt.blockAlign));
      assertSamplesEqual(assert, rest, decodeInChunks(fmt, data, [fmt.blockAlign]), 'first block in two chunks');
    } finally {
      d.free();
    }
  });

  test('flush drops a cut unit and restarts at a block header', () => {
    const { fmt, data } = riffChunks(readBytes(bundledSamples[0]));
    const d = newDecoder(fmt);
    try {
      d.decode(data.subarray(0, 101)); // inside the first block
      d.flush();
      const second = d.decode(data.subarray(fmt.blockAlign, 2 * fmt.blockAlign));
      const whole = decodeInChunks(fmt, data, [2 * fmt.blockAlign]);
      assertSamplesEqual(assert, second, whole.subarray(whole.length / 2), 'second block after a flush');
    } finally {
      d.free();
    }
  });

  test('refused descriptions and a freed decoder throw', () => {
    const good = { formatTag: 0x11, channels: 1, sampleRate: 8000, blockAlign: 256, extra: new Uint8Array([0xf9, 0x01]) };
    const table = [
      [{ ...good, formatTag: 0x55 }, /format tag 0x0055/],
      [{ ...good, formatTag: 0x10011 }, /format tag 0x10011/],
      [{ ...good, channels: 3 }, /3 channels/],
      [{ ...good, channels: 0 }, /0 channels/],
      [{ ...good, bitsPerSample: 8 }, /8 bits per sample/],
      [{ ...good, blockAlign: 0 }, /block align 0 does not hold/],
      [{ ...good, channels: 2, blockAlign: 20 }, /block align 20 does not hold a 8-byte header and whole 8-byte data units/],
      [{ ...good, formatTag: 2, channels: 2, blockAlign: 14 }, /block align 14 does not hold a 14-byte header/],
    ];
    for (const [description, message] of table) {
      assert.throws(() => new pkg.Decoder(description), (e) => e instanceof Error && message.test(e.message), JSON.stringify(description));
    }
    assert.throws(() => new pkg.Decoder({ ...good, blockAlign: 1.5 }), TypeError);
    assert.throws(() => new pkg.Decoder(null), TypeError);
    const d = new pkg.Decoder(good);
    assert.throws(() => d.decode('not bytes'), TypeError);
    d.free();
    d.free(); // a second free is harmless
    assert.throws(() => d.decode(new Uint8Array(4)), /freed/);
    assert.equal(pkg.heapStats().liveBlocks, 0);
  });
});
