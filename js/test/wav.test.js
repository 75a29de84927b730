// SPDX-License-Identifier: MIT
// decodeWav and wavInfo on whole files: the samples are the command-line
// decoder's (`adpcmdec --raw`) for the bundled samples and for sox- and
// ffmpeg-made files in all four layouts, ranges are slices of the full
// decode, and refused files throw the reader's message.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { assertSamplesEqual, bundledSamples, cli, cliRaw, loadPackage, makeEncodedFiles, readBytes } from './support.js';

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
        [n - 1, 10], [n, undefined], [Math.floor(n / 2), 0]];
      for (const [start, frames] of cases) {
        const part = pkg.decodeWav(bytes, { start, frames });
        const end = frames === undefined ? n : Math.min(n, start + frames);
        assertSamplesEqual(assert, part.samples, full.samples.subarray(start * c, end * c), `${file} from ${start} for ${frames}`);
        assert.equal(part.frames, end - start);
      }
    }
    // The tool's --start/--duration agree too.
    const file = bundledSamples[1];
    const part = pkg.decodeWav(readBytes(file), { start: 1234, frames: 5678 });
    assertSamplesEqual(assert, part.samples, cliRaw(file, ['--start', '1234s', '--duration', '5678s']), 'range against the tool');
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
    const good = readBytes(ima);
    const frames = pkg.wavInfo(good).frames;
    assert.throws(() => pkg.decodeWav(good, { start: frames + 1 }), /beyond|past|end/);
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
