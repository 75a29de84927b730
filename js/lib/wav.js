// SPDX-License-Identifier: MIT
// WAVE files in memory: wavInfo(), decodeWav() (16-bit interleaved or planar
// float, into fresh arrays or the caller's) and toAudioBuffer(). The file is
// copied into the module and read there by the WAVE reader.
import { FORMAT_IMA } from './decoder.js';
import { alloc, asBytes, copyIn, cString, OUT_OF_MEMORY, ready } from './instance.js';

const READ_PIECE = 16384; // frames per reader call

// The reader's warning bits: a stable code and the reader's own words.
const WARNINGS = [
  [0x01, 'cut-short', "the file ends before the data chunk's claimed size"],
  [0x02, 'fact-ignored', 'the fact sample count does not fall inside the last block; every block is decoded'],
  [0x04, 'size-unknown', 'the data size is not given (0 or 0xFFFFFFFF); the data runs to the end of the file'],
  [0x08, 'partial-block', 'the data ends inside a block'],
  [0x10, 'frames-per-block', "the declared samples per block differ from the block align's"],
];

const WAV_ERR_FORMAT = 14;
const WAV_ERR_DECODER = 20;
const FACT_COUNT = 19;

function known(value) {
  return value < 0 ? null : value;
}

export function warningsOf(bits) {
  const hits = WARNINGS.filter(([bit]) => (bits & bit) !== 0);
  return { warnings: hits.map(([, , text]) => text), warningCodes: hits.map(([, code]) => code) };
}

// An Error with the reader's message. When the refusal is about the
// stream's format, `info` describes the file as far as the header does (a
// PCM file's frames among it), so that a host can read such files itself.
function readerError(ex, code, facts) {
  let text = cString(ex, ex.adj_wav_error_text(code));
  if (code === WAV_ERR_FORMAT && facts) {
    const tag = facts[0];
    text = `${text}: ${cString(ex, ex.adj_wav_format_name(tag))} (0x${tag.toString(16).padStart(4, '0')})`;
  }
  const error = new Error(text);
  if (facts && code >= WAV_ERR_FORMAT && code <= WAV_ERR_DECODER) {
    const [formatTag, channels, sampleRate, blockAlign, , frames, dataOffset, dataBytes, , bitsPerSample] = facts;
    error.info = {
      formatTag, formatName: cString(ex, ex.adj_wav_format_name(formatTag)), channels, sampleRate, blockAlign, bitsPerSample,
      dataOffset: known(dataOffset), dataBytes: known(dataBytes), frames: known(frames),
    };
  }
  return error;
}

export function readFacts(ex, handle) {
  const at = alloc(ex, 8 * FACT_COUNT);
  try {
    ex.adj_wav_facts(handle, at);
    return Array.from(new Float64Array(ex.memory.buffer, at, FACT_COUNT));
  } finally {
    ex.adj_free(at);
  }
}

/** Opens the reader over a heap copy of `data` (`size` bytes at `input`); returns [handle, facts] or throws. */
export function openReader(ex, input, size) {
  const handle = ex.adj_wav_open(input, size);
  if (handle === 0) throw new RangeError(`${OUT_OF_MEMORY} (no room for a reader)`);
  let facts;
  try {
    facts = readFacts(ex, handle);
  } catch (e) {
    ex.adj_wav_close(handle);
    throw e;
  }
  return [handle, facts];
}

export function readerErrorOf(ex, handle, facts) {
  const error = ex.adj_wav_error(handle);
  return error === 0 ? null : readerError(ex, error, facts);
}

// Runs body(ex, handle, facts) on a reader opened over a copy of the file and
// frees the copy and the reader whatever happens.
function withReader(bytes, body) {
  const ex = ready();
  const data = asBytes(bytes);
  const input = copyIn(ex, data);
  let handle = 0;
  try {
    let facts;
    [handle, facts] = openReader(ex, input, data.length);
    const error = readerErrorOf(ex, handle, facts);
    if (error) throw error;
    return body(ex, handle, facts);
  } finally {
    if (handle) ex.adj_wav_close(handle);
    ex.adj_free(input);
  }
}

export function infoFrom(facts) {
  const [formatTag, channels, sampleRate, blockAlign, framesPerBlock, frames, dataOffset, dataBytes, warnings, , , ,
    dataBytesClaimed, factFrames, declaredFramesPerBlock, blocks, claimedFrames] = facts;
  return {
    format: formatTag === FORMAT_IMA ? 'ima' : 'ms',
    formatTag,
    channels,
    sampleRate,
    blockAlign,
    framesPerBlock,
    frames,
    blocks,
    duration: frames / sampleRate,
    dataOffset,
    dataBytes,
    dataBytesClaimed: known(dataBytesClaimed),
    claimedFrames: known(claimedFrames),
    factFrames: known(factFrames),
    declaredFramesPerBlock,
    ...warningsOf(warnings),
  };
}

/** Describes an ADPCM WAVE file without decoding it. */
export function wavInfo(bytes) {
  return withReader(bytes, (ex, handle, facts) => infoFrom(facts));
}

function frameCount(value, what) {
  if (typeof value === 'bigint') value = Number(value);
  if (!Number.isSafeInteger(value) || value < 0) {
    throw new RangeError(`adpcmdec: ${what} must be a whole number of frames, 0 or more`);
  }
  return value;
}

function outputShape(options) {
  const output = options.output ?? 'int16';
  if (output !== 'int16' && output !== 'float32') throw new TypeError("adpcmdec: output must be 'int16' or 'float32'");
  return output;
}

// The caller's arrays, checked for room, or fresh ones.
function outputArrays(output, into, channels, frames) {
  if (output === 'int16') {
    if (into === undefined) return new Int16Array(frames * channels);
    if (!(into instanceof Int16Array)) throw new TypeError('adpcmdec: into must be an Int16Array for 16-bit output');
    if (into.length < frames * channels) {
      throw new RangeError(`adpcmdec: into holds ${into.length} samples; ${frames * channels} are needed`);
    }
    return into;
  }
  if (into === undefined) return Array.from({ length: channels }, () => new Float32Array(frames));
  if (!Array.isArray(into) || into.length < channels || !into.slice(0, channels).every((a) => a instanceof Float32Array)) {
    throw new TypeError(`adpcmdec: into must be an array of ${channels} Float32Array planes for float output`);
  }
  for (const plane of into.slice(0, channels)) {
    if (plane.length < frames) throw new RangeError(`adpcmdec: an into plane holds ${plane.length} frames; ${frames} are needed`);
  }
  return into.slice(0, channels);
}

/**
 * Decodes an ADPCM WAVE file. options.start, options.frames: a range of
 * frames (a start at or past the end gives no samples); options.output:
 * 'int16' (interleaved `samples`) or 'float32' (planar `channelData`, each
 * sample / 32768); options.into: the caller's arrays to decode into.
 */
export function decodeWav(bytes, options = {}) {
  const start = frameCount(options.start ?? 0, 'start');
  const limit = options.frames === undefined ? Infinity : frameCount(options.frames, 'frames');
  const output = outputShape(options);
  return withReader(bytes, (ex, handle, facts) => {
    const [, channels, sampleRate, , , total] = facts;
    const first = Math.min(start, total);
    const wanted = Math.min(limit, total - first);
    const out = outputArrays(output, options.into, channels, wanted);
    if (first > 0 && wanted > 0) {
      const error = ex.adj_wav_seek(handle, first);
      if (error !== 0) throw readerError(ex, error, null);
    }
    const piece = Math.min(READ_PIECE, Math.max(1, wanted));
    const buffer = alloc(ex, piece * channels * (output === 'int16' ? 2 : 4));
    let frames = 0;
    try {
      while (frames < wanted) {
        const want = Math.min(piece, wanted - frames);
        let got;
        if (output === 'int16') {
          got = ex.adj_wav_read(handle, buffer, want);
          out.set(new Int16Array(ex.memory.buffer, buffer, got * channels), frames * channels);
        } else {
          const right = buffer + 4 * piece;
          got = ex.adj_wav_read_f32(handle, buffer, right, want);
          out[0].set(new Float32Array(ex.memory.buffer, buffer, got), frames);
          if (channels === 2) out[1].set(new Float32Array(ex.memory.buffer, right, got), frames);
        }
        frames += got;
        if (got < want) {
          const error = ex.adj_wav_error(handle);
          if (error !== 0) throw readerError(ex, error, null);
          break;
        }
      }
    } finally {
      ex.adj_free(buffer);
    }
    const fresh = options.into === undefined;
    if (output === 'int16') {
      const n = frames * channels;
      return { sampleRate, channels, frames, samples: n === out.length && fresh ? out : fresh ? out.slice(0, n) : out.subarray(0, n) };
    }
    const channelData = out.map((plane) => (plane.length === frames ? plane : fresh ? plane.slice(0, frames) : plane.subarray(0, frames)));
    return { sampleRate, channels, frames, channelData };
  });
}

/**
 * Decodes a file into a Web Audio buffer made by ctx.createBuffer: planar
 * Float32 channels, each sample / 32768.
 */
export function toAudioBuffer(ctx, bytes, options = {}) {
  const { sampleRate, channels, frames, channelData } = decodeWav(bytes, { ...options, output: 'float32', into: undefined });
  if (frames === 0) throw new Error('adpcmdec: the file holds no samples to play');
  const buffer = ctx.createBuffer(channels, frames, sampleRate);
  for (let c = 0; c < channels; ++c) buffer.copyToChannel(channelData[c], c);
  return buffer;
}
