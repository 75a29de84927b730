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

  test('block aligns that no header and whole units fill are decoded as the C library decodes them', () => {
    // The walker only ends a block where a data unit reaches the block
    // align, so these blocks run on (to the 16-bit wrap of the position):
    // the bytes decode as the start of a block of the largest size does.
    const { fmt, data } = riffChunks(readBytes(bundledSamples[1])); // Microsoft ADPCM stereo
    const ima = riffChunks(readBytes(bundledSamples[0]));
    const table = [
      [fmt, [14, 5, 1]],
      [{ ...fmt, channels: 1 }, [7, 3, 1]],
      [{ ...ima.fmt, channels: 2 }, [20, 12, 8]],
      [ima.fmt, [4, 2, 1]],
    ];
    for (const [description, aligns] of table) {
      const source = description.formatTag === 0x11 ? ima.data : data;
      const bytes = source.subarray(0, 1500);
      const long = newDecoder({ ...description, blockAlign: 0xffff });
      const expected = long.decode(bytes);
      long.free();
      assert.ok(expected.length > 1000);
      for (const blockAlign of aligns) {
        const d = newDecoder({ ...description, blockAlign });
        assertSamplesEqual(assert, d.decode(bytes), expected, `format ${description.formatTag}, ${description.channels} channels, block align ${blockAlign}`);
        d.free();
      }
    }
  });

  test('descriptions are refused where the C decoder refuses them, and a freed decoder throws', () => {
    const good = { formatTag: 0x11, channels: 1, sampleRate: 8000, blockAlign: 256, extra: new Uint8Array([0xf9, 0x01]) };
    const table = [
      [{ ...good, formatTag: 0x55 }, /format tag 0x0055/],
      [{ ...good, formatTag: 0x10011 }, /format tag 0x10011/],
      [{ ...good, channels: 3 }, /3 channels/],
      [{ ...good, channels: 0 }, /0 channels/],
      [{ ...good, bitsPerSample: 8 }, /8 bits per sample/],
      [{ ...good, blockAlign: 0 }, /block align 0/],
    ];
    for (const [description, message] of table) {
      assert.throws(() => new pkg.Decoder(description), (e) => e instanceof Error && /^unsupported stream: /.test(e.message) && message.test(e.message),
        JSON.stringify(description));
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
