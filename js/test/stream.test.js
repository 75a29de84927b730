// SPDX-License-Identifier: MIT
// WavStream: a WAVE file given in chunks decodes to decodeWav()'s samples and
// ends with wavInfo()'s facts, whatever the chunk sizes, for real files and
// for the header and length cases that streaming makes hard (a long chunk
// before the data, a cut file whose fact count falls in its cut block, a
// wrong fact count, no data size, chunks after the data). Also as a
// TransformStream, from a Node stream, and its errors.
import assert from 'node:assert/strict';
import { createReadStream } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  assertSamplesEqual, bundledSamples, fmtBody, joinPieces, loadPackage, makeEncodedFiles, randomSizes, readBytes, riffChunks, riffFile, u32,
} from './support.js';

let pkg;
let encoded;
before(async () => {
  pkg = await loadPackage();
  encoded = makeEncodedFiles();
});
after(() => encoded?.cleanup());

function streamed(bytes, sizes, output) {
  const s = new pkg.WavStream({ output });
  const pieces = [];
  let at = 0;
  for (const n of sizes) {
    pieces.push(s.decode(bytes.subarray(at, at + n)));
    at += n;
  }
  pieces.push(s.end());
  return { samples: joinPieces(pieces), info: s.info, frames: s.frames };
}

function assertStreamsLikeWhole(bytes, what, chunkMaxes = [1, 13, 700, 5000]) {
  const whole = pkg.decodeWav(bytes);
  const info = pkg.wavInfo(bytes);
  for (const max of [bytes.length, ...chunkMaxes]) {
    const got = streamed(bytes, randomSizes(max * 7 + bytes.length, bytes.length, max));
    assertSamplesEqual(assert, got.samples, whole.samples, `${what} in chunks up to ${max}`);
    assert.deepEqual(got.info, info, `${what} in chunks up to ${max}: info`);
    assert.equal(got.frames, info.frames);
  }
  return info;
}

// The bundled IMA mono sample's fmt body and data, to build files from.
function parts() {
  const bytes = readBytes(bundledSamples[0]);
  return { fmt: fmtBody(bytes), data: riffChunks(bytes).data, info: pkg.wavInfo(bytes) };
}

describe('WavStream', () => {
  test('equals decodeWav and wavInfo on every file, in chunks of any size', () => {
    for (const file of [...bundledSamples, ...encoded.files.map((f) => f.file)]) assertStreamsLikeWhole(readBytes(file), file);
  });

  test("output 'float32' gives decodeWav's float planes", () => {
    for (const file of bundledSamples) {
      const bytes = readBytes(file);
      const whole = pkg.decodeWav(bytes, { output: 'float32' });
      const got = streamed(bytes, randomSizes(5, bytes.length, 3000), 'float32');
      assert.equal(got.samples.length, whole.channels);
      for (let c = 0; c < whole.channels; ++c) assert.deepEqual(got.samples[c], whole.channelData[c], `${file}: channel ${c}`);
    }
  });

  test('headers and lengths that streaming makes hard', () => {
    const { fmt, data, info } = parts();
    const fpb = info.framesPerBlock;
    const cutAt = 10 * info.blockAlign + 100; // ten blocks and 1 + 2 * 96 frames of the eleventh
    const cutFrames = 10 * fpb + 193;
    const cases = [
      // [what, file, expected frames, expected warning codes]
      ['a 20,000-byte chunk before the data', riffFile([['fmt ', fmt], ['LIST', new Uint8Array(20001)], ['fact', u32(info.frames)], ['data', data]]),
        info.frames, []],
      ['a fact count inside the cut last block trims it', riffFile([['fmt ', fmt], ['fact', u32(10 * fpb + 50)], ['data', data.subarray(0, cutAt), data.length]]),
        10 * fpb + 50, ['cut-short', 'partial-block']],
      ['a fact count past the cut data is ignored', riffFile([['fmt ', fmt], ['fact', u32(info.frames)], ['data', data.subarray(0, cutAt), data.length]]),
        cutFrames, ['cut-short', 'fact-ignored', 'partial-block']],
      ['half the frames in the fact chunk: every block is decoded', riffFile([['fmt ', fmt], ['fact', u32(info.frames >> 1)], ['data', data]]),
        info.blocks * fpb, ['fact-ignored']],
      ['no data size, fact 0: to the end', riffFile([['fmt ', fmt], ['fact', u32(0)], ['data', data, 0]]),
        info.blocks * fpb, ['size-unknown']],
      ['data size 0xFFFFFFFF, no fact', riffFile([['fmt ', fmt], ['data', data.subarray(0, cutAt), 0xffffffff]]),
        cutFrames, ['size-unknown', 'partial-block']],
      ['a chunk after the data is not data', riffFile([['fmt ', fmt], ['fact', u32(info.frames)], ['data', data], ['LIST', new Uint8Array(3000).fill(0x77)]]),
        info.frames, []],
    ];
    for (const [what, bytes, frames, codes] of cases) {
      const got = assertStreamsLikeWhole(bytes, what, [1, 97, 4096]);
      assert.equal(got.frames, frames, `${what}: frames`);
      assert.deepEqual(got.warningCodes, codes, `${what}: warnings`);
    }
  });

  test('info tells the header facts as soon as the data chunk starts', () => {
    const bytes = readBytes(bundledSamples[1]);
    const whole = pkg.wavInfo(bytes);
    const s = new pkg.WavStream();
    assert.equal(s.decode(bytes.subarray(0, whole.dataOffset - 1)).length, 0);
    assert.equal(s.info, null);
    assert.equal(s.decode(bytes.subarray(whole.dataOffset - 1, whole.dataOffset + 13)).length, 0);
    assert.deepEqual(s.info, whole);
    s.free();
    assert.equal(pkg.heapStats().liveBlocks, 0);
  });

  test('pipeThrough as a TransformStream, and from a Node stream', async () => {
    for (const file of bundledSamples) {
      const bytes = readBytes(file);
      const whole = pkg.decodeWav(bytes);
      const sizes = randomSizes(11, bytes.length, 4000);
      let at = 0;
      const source = new ReadableStream({
        pull(controller) {
          if (at >= bytes.length) return controller.close();
          const n = sizes.shift();
          controller.enqueue(bytes.slice(at, at + n));
          at += n;
        },
      });
      const pieces = [];
      for await (const piece of source.pipeThrough(new pkg.WavStream())) pieces.push(piece);
      assertSamplesEqual(assert, joinPieces(pieces), whole.samples, `${file} through pipeThrough`);

      const s = new pkg.WavStream();
      const fromNode = [];
      for await (const chunk of createReadStream(file, { highWaterMark: 1000 })) fromNode.push(s.decode(chunk));
      fromNode.push(s.end());
      assertSamplesEqual(assert, joinPieces(fromNode), whole.samples, `${file} from fs.createReadStream`);
    }
    assert.equal(pkg.heapStats().liveBlocks, 0);
  });

  test('a file the reader refuses throws once it shows, and keeps throwing', async () => {
    const { fmt, data } = parts();
    const mp3 = fmt.slice();
    mp3.set([0x55, 0x00], 0);
    const table = [
      ['not a WAVE file', new TextEncoder().encode('this is a text file, not audio at all'), /not a RIFF/, 'decode'],
      ['MPEG layer 3', riffFile([['fmt ', mp3], ['data', data]]), /MPEG layer 3 \(0x0055\)/, 'decode'],
      ['no data chunk', riffFile([['fmt ', fmt], ['LIST', new Uint8Array(100)]]), /data chunk/, 'end'],
      ['nothing at all', new Uint8Array(0), /not a RIFF/, 'end'],
    ];
    for (const [what, bytes, message, when] of table) {
      const s = new pkg.WavStream();
      let failed = null;
      try {
        for (let at = 0; at < bytes.length; at += 5) s.decode(bytes.subarray(at, at + 5));
      } catch (e) {
        failed = e;
      }
      if (when === 'decode') assert.match(failed?.message ?? '', message, what);
      else assert.throws(() => s.end(), message, what);
      assert.throws(() => s.decode(new Uint8Array(1)), message, `${what}: again`);
    }
    const broken = new ReadableStream({ start: (c) => { c.enqueue(new TextEncoder().encode('RIFX and more bytes than twelve')); c.close(); } });
    await assert.rejects(async () => { for await (const _ of broken.pipeThrough(new pkg.WavStream())); }, /not a RIFF/);
    assert.throws(() => new pkg.WavStream({ output: 'int8' }), TypeError);
    assert.equal(pkg.heapStats().liveBlocks, 0);
  });
});
