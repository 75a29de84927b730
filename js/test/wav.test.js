// SPDX-License-Identifier: MIT
// decodeWav and wavInfo on whole files: the samples are the command-line
// decoder's (`adpcmdec --raw`) for the bundled samples and for sox- and
// ffmpeg-made files in all four layouts, ranges are slices of the full
// decode, and refused files throw the reader's message.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { assertSamplesEqual, bundledSamples, cli, cliRaw, loadPackage, makeEncodedFiles, readBytes, riffFile } from './support.js';

let pkg;
let encoded;
let files;
before(async () => {
  pkg = await loadPackage();
  encoded = makeEncodedFiles();
  files = [...bundledSamples, ...encoded.files.map((f) => f.file)];
});
after(() => encoded?.cleanup());

function toolInfo(file) {
  const text = execFileSync(cli(), ['--info', file], { encoding: 'utf8' });
  const field = (name) => new RegExp(`^${name}: (.*)$`, 'm').exec(text)?.[1];
  return {
    channels: Number(field('channels')),
    sampleRate: parseInt(field('sample rate'), 10),
    blockAlign: parseInt(field('block align'), 10),
    framesPerBlock: Number(field('samples per block')),
    blocks: Number(field('blocks')),
    frames: Number(/\((\d+) samples per channel\)/.exec(field('duration'))[1]),
    format: field('format'),
  };
}

describe('decodeWav', () => {
  test('equals adpcmdec --raw on the bundled samples and on encoder-made files of all four layouts', () => {
    const layouts = new Set();
    for (const file of files) {
      const bytes = readBytes(file);
      const out = pkg.decodeWav(bytes);
      const reference = cliRaw(file);
      assertSamplesEqual(assert, out.samples, reference, file);
      assert.equal(out.frames * out.channels, reference.length, `${file}: frames`);
      const info = pkg.wavInfo(bytes);
      assert.equal(out.sampleRate, info.sampleRate);
      layouts.add(`${info.format}/${info.channels}`);
    }
    assert.deepEqual([...layouts].sort(), ['ima/1', 'ima/2', 'ms/1', 'ms/2']);
  });

  test('start and frames give that slice of the full decode', () => {
    for (const file of files) {
      const bytes = readBytes(file);
      const full = pkg.decodeWav(bytes);
      const { framesPerBlock } = pkg.wavInfo(bytes);
      const c = full.channels;
      const n = full.frames;
      const cases = [[0, 1], [1, 7], [framesPerBlock - 1, 3], [framesPerBlock, framesPerBlock + 2], [framesPerBlock + 1, undefined],
        [n - 1, 10], [n, undefined], [Math.floor(n / 2), 0], [n + 1, undefined], [n + 12345, 5]];
      for (const [start, frames] of cases) {
        const part = pkg.decodeWav(bytes, { start, frames });
        // A start at or past the end gives no samples.
        const from = Math.min(start, n);
        const to = Math.max(from, frames === undefined ? n : Math.min(n, start + frames));
        assertSamplesEqual(assert, part.samples, full.samples.subarray(from * c, to * c), `${file} from ${start} for ${frames}`);
        assert.equal(part.frames, to - from);
      }
    }
    // The tool's --start/--duration agree too.
    const file = bundledSamples[1];
    const part = pkg.decodeWav(readBytes(file), { start: 1234, frames: 5678 });
    assertSamplesEqual(assert, part.samples, cliRaw(file, ['--start', '1234s', '--duration', '5678s']), 'range against the tool');
  });

  test("output 'float32' is planar samples / 32768, and into decodes into the caller's arrays", () => {
    for (const file of files) {
      const bytes = readBytes(file);
      const { samples, channels, frames, sampleRate } = pkg.decodeWav(bytes);
      const float = pkg.decodeWav(bytes, { output: 'float32' });
      assert.deepEqual([float.channels, float.frames, float.sampleRate, float.channelData.length], [channels, frames, sampleRate, channels]);
      assert.equal(float.samples, undefined);
      for (let c = 0; c < channels; ++c) {
        const plane = float.channelData[c];
        assert.ok(plane instanceof Float32Array && plane.length === frames);
        for (let f = 0; f < frames; ++f) {
          if (plane[f] !== samples[f * channels + c] / 32768) assert.fail(`${file}: channel ${c} frame ${f}`);
        }
      }
      // Into arrays larger than needed: the result is a view of their start,
      // and a second decode reuses them.
      const into16 = new Int16Array(samples.length + 9).fill(7);
      for (let round = 0; round < 2; ++round) {
        const got = pkg.decodeWav(bytes, { into: into16, start: 5 });
        assert.equal(got.samples.buffer, into16.buffer);
        assertSamplesEqual(assert, got.samples, samples.subarray(5 * channels), `${file}: into`);
      }
      assert.equal(into16[samples.length - 5 * channels], 7, 'nothing written past the frames');
      const planes = Array.from({ length: channels }, () => new Float32Array(frames));
      const got = pkg.decodeWav(bytes, { output: 'float32', into: planes, frames: 1000 });
      assert.equal(got.channelData[0].buffer, planes[0].buffer);
      for (let c = 0; c < channels; ++c) assert.deepEqual(got.channelData[c], float.channelData[c].subarray(0, 1000));
    }
    const bytes = readBytes(bundledSamples[1]);
    const { frames } = pkg.wavInfo(bytes);
    assert.throws(() => pkg.decodeWav(bytes, { into: new Int16Array(2 * frames - 1) }), RangeError);
    assert.throws(() => pkg.decodeWav(bytes, { output: 'float32', into: [new Float32Array(frames)] }), TypeError);
    assert.throws(() => pkg.decodeWav(bytes, { output: 'float32', into: [new Float32Array(frames), new Float32Array(9)] }), RangeError);
    assert.throws(() => pkg.decodeWav(bytes, { into: new Float32Array(2 * frames) }), TypeError);
    assert.throws(() => pkg.decodeWav(bytes, { output: 'float64' }), TypeError);
    assert.equal(pkg.decodeWav(bytes, { into: new Int16Array(0), start: frames }).frames, 0);
    assert.equal(pkg.heapStats().liveBlocks, 0);
  });
});

describe('wavInfo', () => {
  test('reports what adpcmdec --info reports', () => {
    for (const file of files) {
      const info = pkg.wavInfo(readBytes(file));
      const tool = toolInfo(file);
      assert.equal(info.format, /IMA/.test(tool.format) ? 'ima' : 'ms', file);
      assert.equal(info.formatTag, info.format === 'ima' ? 0x11 : 2);
      for (const key of ['channels', 'sampleRate', 'blockAlign', 'framesPerBlock', 'blocks', 'frames']) {
        assert.equal(info[key], tool[key], `${file}: ${key}`);
      }
      assert.equal(info.duration, info.frames / info.sampleRate);
      assert.deepEqual(info.warnings, []);
    }
  });

  test('blocks counts only the blocks that yield frames, as the reader does', () => {
    // IMA mono, 256-byte blocks: a 4-byte header starts a block, 3 bytes do not.
    const bytes = readBytes(bundledSamples[0]);
    const { dataOffset, blockAlign, blocks } = pkg.wavInfo(bytes);
    const whole = dataOffset + (blocks - 1) * blockAlign;
    for (const [extra, expected] of [[0, blocks - 1], [3, blocks - 1], [4, blocks], [5, blocks]]) {
      const cut = bytes.subarray(0, whole + extra);
      const info = pkg.wavInfo(cut);
      assert.equal(info.blocks, expected, `${extra} bytes after ${blocks - 1} blocks`);
      assert.equal(info.frames, pkg.decodeWav(cut).frames);
      assert.equal(info.frames > (blocks - 1) * info.framesPerBlock, extra >= 4);
    }
  });

  test('a file cut inside its data is read as far as it goes, with a warning', () => {
    const bytes = readBytes(bundledSamples[0]);
    const cut = bytes.subarray(0, bytes.length - 1000);
    const info = pkg.wavInfo(cut);
    assert.ok(info.warnings.some((w) => /ends before/.test(w)), info.warnings.join('; '));
    const full = pkg.decodeWav(bytes);
    const part = pkg.decodeWav(cut);
    assert.ok(part.frames < full.frames && part.frames > 0);
    assertSamplesEqual(assert, part.samples, full.samples.subarray(0, part.samples.length), 'cut file');
  });
});

function makePcm(channels, rate, bits, frames) {
  const fmt = new Uint8Array(16);
  const v = new DataView(fmt.buffer);
  v.setUint16(0, 1, true);
  v.setUint16(2, channels, true);
  v.setUint32(4, rate, true);
  v.setUint32(8, (rate * channels * bits) / 8, true);
  v.setUint16(12, (channels * bits) / 8, true);
  v.setUint16(14, bits, true);
  return riffFile([['fmt ', fmt], ['data', new Uint8Array((frames * channels * bits) / 8)]]);
}

// A file with its fmt chunk's fields changed: [offset, bytes] patches.
function patched(file, ...patches) {
  const bytes = readBytes(file).slice();
  for (const [at, values] of patches) bytes.set(values, at);
  return bytes;
}

describe('bad input', () => {
  test('refused files throw an Error with the reader\'s message; arguments are checked', () => {
    const ima = bundledSamples[0];
    const table = [
      ['empty', new Uint8Array(0), /not a RIFF/i],
      ['text', new TextEncoder().encode('hello, this is not audio at all'), /not a RIFF/i],
      ['header only', readBytes(ima).subarray(0, 12), /fmt/],
      ['cut in fmt', readBytes(ima).subarray(0, 30), /fmt/],
      ['no data', readBytes(ima).subarray(0, 52), /no data chunk/],
      ['MP3 tag', patched(ima, [20, [0x55, 0x00]]), /MPEG layer 3 \(0x0055\)/],
      ['PCM tag', patched(ima, [20, [0x01, 0x00]]), /PCM \(0x0001\)/],
      ['3 channels', patched(ima, [22, [3, 0]]), /channel count not supported/],
      ['8 bits', patched(ima, [34, [8, 0]]), /bits per sample not supported/],
      ['block align 0', patched(ima, [32, [0, 0]]), /block align is 0/],
      ['block align 3', patched(ima, [32, [3, 0]]), /block align does not hold/],
    ];
    for (const [what, bytes, message] of table) {
      for (const call of [() => pkg.wavInfo(bytes), () => pkg.decodeWav(bytes)]) {
        assert.throws(call, (e) => e instanceof Error && !(e instanceof TypeError) && message.test(e.message), what);
      }
    }
    // A refused format still describes the file, so that a host can read
    // it some other way (the page plays PCM files with it).
    const pcm = makePcm(2, 8000, 16, 1000);
    const error = (() => { try { pkg.decodeWav(pcm); } catch (e) { return e; } })();
    assert.match(error.message, /PCM \(0x0001\)/);
    assert.deepEqual(error.info, { formatTag: 1, formatName: 'PCM', channels: 2, sampleRate: 8000, blockAlign: 4, bitsPerSample: 16,
      dataOffset: 44, dataBytes: 4000, frames: 1000 });
    const good = readBytes(ima);
    const frames = pkg.wavInfo(good).frames;
    assert.throws(() => pkg.decodeWav(good, { start: -1 }), RangeError);
    assert.throws(() => pkg.decodeWav(good, { frames: 1.5 }), RangeError);
    assert.throws(() => pkg.decodeWav('a string'), TypeError);
    assert.throws(() => pkg.wavInfo(null), TypeError);
    assert.equal(pkg.heapStats().liveBlocks, 0);
  });
});

describe('toAudioBuffer', () => {
  test('fills planar Float32 channels with samples / 32768', () => {
    const bytes = readBytes(bundledSamples[1]);
    const made = [];
    const ctx = {
      createBuffer(channels, length, sampleRate) {
        const planes = Array.from({ length: channels }, () => new Float32Array(length));
        const b = { channels, length, sampleRate, planes, copyToChannel: (src, c) => planes[c].set(src) };
        made.push(b);
        return b;
      },
    };
    const buffer = pkg.toAudioBuffer(ctx, bytes);
    const { samples, frames, channels, sampleRate } = pkg.decodeWav(bytes);
    assert.equal(made.length, 1);
    assert.deepEqual([buffer.channels, buffer.length, buffer.sampleRate], [channels, frames, sampleRate]);
    for (let c = 0; c < channels; ++c) {
      for (let f = 0; f < frames; f += 97) assert.equal(buffer.planes[c][f], samples[f * channels + c] / 32768);
    }
    assert.throws(() => pkg.toAudioBuffer(ctx, bytes, { start: frames }), /no samples/);
  });
});
