// SPDX-License-Identifier: MIT
// adpcmdec: Microsoft ADPCM and IMA ADPCM WAVE files to 16-bit PCM, in
// WebAssembly. The module is one instance per page or process; everything it
// allocates for a call is freed before the call returns or throws, and a
// Decoder holds its memory until free().
import { fetchBytes, moduleBytes } from './locate.js';

const FORMAT_MS = 0x0002;
const FORMAT_IMA = 0x0011;
const READ_PIECE = 4096; // frames per reader call

// (module (func (result v128) i32.const 0 i8x16.splat i8x16.popcnt)):
// validates only where the engine has the final 128-bit SIMD instruction set.
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, 0x03, 0x02, 0x01, 0x00,
  0x0a, 0x0a, 0x01, 0x08, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0xfd, 0x62, 0x0b,
]);

let wasm = null; // the instance's exports once init() has run
let usingSimd = false;
let loading = null;

/** True when this engine validates WebAssembly 128-bit SIMD. */
export function simdSupported() {
  try {
    return WebAssembly.validate(SIMD_PROBE);
  } catch {
    return false;
  }
}

/**
 * Loads and instantiates the WebAssembly module once; later calls return the
 * same promise. options.simd: true, false or 'auto' (default: SIMD where the
 * engine has it). options.module: the module's bytes, a URL, a Response or a
 * WebAssembly.Module, for hosts that place the file themselves.
 */
export function init(options = {}) {
  if (!loading) {
    loading = instantiate(options).catch((e) => {
      loading = null;
      throw e;
    });
  }
  return loading;
}

async function instantiate(options) {
  const wantSimd = options.simd === undefined || options.simd === 'auto' ? simdSupported() : Boolean(options.simd);
  if (wantSimd && !simdSupported()) throw new Error('adpcmdec: this engine has no WebAssembly SIMD');
  let source = options.module;
  if (source === undefined) source = await moduleBytes(wantSimd);
  else if (typeof source === 'string' || source instanceof URL) source = await fetchBytes(source);
  else if (!(source instanceof WebAssembly.Module) && !ArrayBuffer.isView(source) && !(source instanceof ArrayBuffer) &&
      typeof source?.arrayBuffer === 'function') {
    source = new Uint8Array(await source.arrayBuffer()); // a fetch Response
  }
  const imports = { env: { emscripten_notify_memory_growth() {} } };
  const instance =
    source instanceof WebAssembly.Module
      ? await WebAssembly.instantiate(source, imports)
      : (await WebAssembly.instantiate(source, imports)).instance;
  const ex = instance.exports;
  if (typeof ex._initialize === 'function') ex._initialize();
  wasm = ex;
  usingSimd = options.module === undefined ? wantSimd : options.simd === true;
  return { simd: usingSimd, vectorCode: vectorCode() };
}

/** Whether the loaded module is the SIMD build (false before init()). */
export function simdEnabled() {
  return wasm !== null && usingSimd;
}

/**
 * The decoder's code for whole blocks in the loaded module: 'sse4.1' (its
 * SSE4.1 lanes, compiled to WebAssembly SIMD) or 'portable'.
 */
export function vectorCode() {
  const ex = ready();
  return cString(ex, ex.adj_back_end_name());
}

/** Heap figures, for leak checks: the module's memory size and its live blocks. */
export function heapStats() {
  const ex = ready();
  return { memoryBytes: ex.memory.buffer.byteLength, liveBlocks: ex.adj_live_blocks() };
}

function ready() {
  if (wasm === null) throw new Error('adpcmdec: call (and await) init() first');
  return wasm;
}

function asBytes(input, what = 'input') {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError(`adpcmdec: ${what} must be a Uint8Array, an ArrayBuffer or another ArrayBuffer view`);
}

function frameCount(value, what) {
  if (typeof value === 'bigint') value = Number(value);
  if (!Number.isSafeInteger(value) || value < 0) {
    throw new RangeError(`adpcmdec: ${what} must be a whole number of frames, 0 or more`);
  }
  return value;
}

function cString(ex, address) {
  const heap = new Uint8Array(ex.memory.buffer);
  let end = address;
  while (heap[end] !== 0) ++end;
  let text = '';
  for (let i = address; i < end; ++i) text += String.fromCharCode(heap[i]);
  return text;
}

function alloc(ex, bytes) {
  const address = ex.adj_alloc(bytes);
  if (address === 0) throw new Error('adpcmdec: out of WebAssembly memory');
  return address;
}

// Copies bytes into a fresh heap block; the caller frees it.
function copyIn(ex, bytes) {
  const address = alloc(ex, bytes.length);
  new Uint8Array(ex.memory.buffer, address, bytes.length).set(bytes);
  return address;
}

function formatName(tag) {
  return tag === FORMAT_IMA ? 'ima' : 'ms';
}

// ---------------------------------------------------------------------------
// Raw block streams

// Block framing by format and channel count: header bytes, data-unit bytes.
function blockLayout(formatTag, channels) {
  if (formatTag === FORMAT_MS) return channels === 2 ? [14, 1] : [7, 1];
  return channels === 2 ? [8, 8] : [4, 1];
}

function describeRefusal(formatTag, channels, blockAlign, bitsPerSample) {
  if (formatTag !== FORMAT_MS && formatTag !== FORMAT_IMA) {
    return `format tag 0x${(formatTag >>> 0).toString(16).padStart(4, '0')} is neither Microsoft ADPCM (2) nor IMA ADPCM (0x11)`;
  }
  if (channels !== 1 && channels !== 2) return `${channels} channels (1 or 2 are supported)`;
  if (bitsPerSample !== 4) return `${bitsPerSample} bits per sample (ADPCM has 4)`;
  const [header, unit] = blockLayout(formatTag, channels);
  if (blockAlign < header + unit || blockAlign > 0xffff || (blockAlign - header) % unit !== 0) {
    return `block align ${blockAlign} does not hold a ${header}-byte header and whole ${unit}-byte data units`;
  }
  return null;
}

function wholeField(value, what, max = 0xffffffff) {
  if (!Number.isInteger(value) || value < 0 || value > max) {
    throw new TypeError(`adpcmdec: ${what} must be a whole number from 0 to ${max}`);
  }
  return value;
}

const finalizer =
  typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry(({ ex, address }) => ex.adj_stream_free(address))
    : null;

/**
 * Decodes a raw ADPCM block stream (the bytes of a WAVE data chunk) in
 * chunks of any size. Bytes of a unit cut by a chunk's end are kept for the
 * next call.
 */
export class Decoder {
  #ex;
  #stream;
  #channels;

  constructor(description) {
    const ex = ready();
    if (description === null || typeof description !== 'object') {
      throw new TypeError('adpcmdec: Decoder needs { formatTag, channels, sampleRate, blockAlign, extra }');
    }
    const { formatTag, channels, sampleRate = 0, blockAlign, bitsPerSample = 4 } = description;
    wholeField(formatTag, 'formatTag');
    wholeField(channels, 'channels', 0xffff);
    wholeField(sampleRate, 'sampleRate');
    wholeField(blockAlign, 'blockAlign', 0xffff);
    wholeField(bitsPerSample, 'bitsPerSample', 0xffff);
    const extra = description.extra === undefined || description.extra === null ? new Uint8Array(0) : asBytes(description.extra, 'extra');
    if (extra.length > 0xffff) throw new RangeError('adpcmdec: extra data longer than 65535 bytes');
    const refusal = describeRefusal(formatTag, channels, blockAlign, bitsPerSample);
    if (refusal !== null) throw new Error(`unsupported stream: ${refusal}`);
    const extraAddress = copyIn(ex, extra);
    let stream;
    try {
      stream = ex.adj_stream_new(formatTag, channels, sampleRate, blockAlign, bitsPerSample, extraAddress, extra.length);
    } finally {
      ex.adj_free(extraAddress);
    }
    if (stream === 0) throw new Error('the decoder refuses the stream');
    this.#ex = ex;
    this.#stream = stream;
    this.#channels = channels;
    if (finalizer) finalizer.register(this, { ex, address: stream }, this);
  }

  /** 1 or 2; decode() returns samples interleaved left, right. */
  get channels() {
    return this.#channels;
  }

  #live() {
    if (this.#stream === 0) throw new Error('adpcmdec: this Decoder has been freed');
    return this.#stream;
  }

  /** Decodes a chunk; returns the interleaved samples it completes. */
  decode(chunk) {
    const stream = this.#live();
    const ex = this.#ex;
    const bytes = asBytes(chunk, 'chunk');
    const piece = ex.adj_stream_capacity();
    // At most four output bytes (two samples) per input byte.
    const samples = new Int16Array(2 * (ex.adj_stream_held(stream) + bytes.length));
    let count = 0;
    let offset = 0;
    do {
      const n = Math.min(piece, bytes.length - offset);
      new Uint8Array(ex.memory.buffer, ex.adj_stream_input(stream), n).set(bytes.subarray(offset, offset + n));
      offset += n;
      const got = ex.adj_stream_decode(stream, n);
      samples.set(new Int16Array(ex.memory.buffer, ex.adj_stream_output(stream), got), count);
      count += got;
    } while (offset < bytes.length);
    return count === samples.length ? samples : samples.slice(0, count);
  }

  /**
   * Forgets the bytes of a cut unit and starts the next chunk at a block
   * header: call it after a seek in the stream.
   */
  flush() {
    this.#ex.adj_stream_flush(this.#live());
  }

  /** Gives the decoder's memory back; the Decoder is unusable afterwards. */
  free() {
    if (this.#stream === 0) return;
    if (finalizer) finalizer.unregister(this);
    this.#ex.adj_stream_free(this.#stream);
    this.#stream = 0;
  }
}

// ---------------------------------------------------------------------------
// WAVE files

const WARNING_TEXTS = [
  [0x01, "the file ends before the data chunk's claimed size"],
  [0x02, 'the fact sample count does not fall inside the last block; every block is decoded'],
  [0x04, 'the data size is not given (0 or 0xFFFFFFFF); the data runs to the end of the file'],
  [0x08, 'the data ends inside a block'],
  [0x10, "the declared samples per block differ from the block align's"],
];
const WAV_ERR_FORMAT = 14;
const FACT_COUNT = 12;

function readerMessage(ex, code, facts) {
  const text = cString(ex, ex.adj_wav_error_text(code));
  if (code !== WAV_ERR_FORMAT || !facts) return text;
  const tag = facts[0];
  return `${text}: ${cString(ex, ex.adj_wav_format_name(tag))} (0x${tag.toString(16).padStart(4, '0')})`;
}

// Runs body(ex, handle, facts) on a reader opened over a copy of the file and
// frees the copy and the reader whatever happens.
function withReader(bytes, body) {
  const ex = ready();
  const data = asBytes(bytes);
  const input = copyIn(ex, data);
  let handle = 0;
  let factsAt = 0;
  try {
    handle = ex.adj_wav_open(input, data.length);
    if (handle === 0) throw new Error('adpcmdec: out of WebAssembly memory');
    factsAt = alloc(ex, 8 * FACT_COUNT);
    ex.adj_wav_facts(handle, factsAt);
    const facts = Array.from(new Float64Array(ex.memory.buffer, factsAt, FACT_COUNT));
    const error = ex.adj_wav_error(handle);
    if (error !== 0) throw new Error(readerMessage(ex, error, facts));
    return body(ex, handle, facts);
  } finally {
    if (factsAt) ex.adj_free(factsAt);
    if (handle) ex.adj_wav_close(handle);
    ex.adj_free(input);
  }
}

function infoFrom(facts) {
  const [formatTag, channels, sampleRate, blockAlign, framesPerBlock, frames, dataOffset, dataBytes, warnings] = facts;
  return {
    format: formatName(formatTag),
    formatTag,
    channels,
    sampleRate,
    blockAlign,
    framesPerBlock,
    frames,
    blocks: dataBytes > 0 ? Math.ceil(dataBytes / blockAlign) : 0,
    duration: frames / sampleRate,
    dataOffset,
    dataBytes,
    warnings: WARNING_TEXTS.filter(([bit]) => (warnings & bit) !== 0).map(([, text]) => text),
  };
}

/** Describes an ADPCM WAVE file without decoding it. */
export function wavInfo(bytes) {
  return withReader(bytes, (ex, handle, facts) => infoFrom(facts));
}

/** Decodes an ADPCM WAVE file (options.start, options.frames: a range of frames). */
export function decodeWav(bytes, options = {}) {
  const start = frameCount(options.start ?? 0, 'start');
  const limit = options.frames === undefined ? Infinity : frameCount(options.frames, 'frames');
  return withReader(bytes, (ex, handle, facts) => {
    const [, channels, sampleRate] = facts;
    const total = facts[5];
    if (start > 0) {
      const error = ex.adj_wav_seek(handle, start);
      if (error !== 0) throw new Error(readerMessage(ex, error, null));
    }
    // From memory the length is known; should it not be, grow as we go.
    let room = Math.min(limit, total >= 0 ? total - start : READ_PIECE);
    let samples = new Int16Array(room * channels);
    const piece = alloc(ex, READ_PIECE * channels * 2);
    let frames = 0;
    try {
      while (frames < limit) {
        const want = Math.min(READ_PIECE, limit - frames);
        const got = ex.adj_wav_read(handle, piece, want);
        if (frames + got > room) {
          room = Math.max(frames + got, Math.min(limit, 2 * room + READ_PIECE));
          const grown = new Int16Array(room * channels);
          grown.set(samples.subarray(0, frames * channels));
          samples = grown;
        }
        samples.set(new Int16Array(ex.memory.buffer, piece, got * channels), frames * channels);
        frames += got;
        if (got < want) {
          const error = ex.adj_wav_error(handle);
          if (error !== 0) throw new Error(readerMessage(ex, error, null));
          break;
        }
      }
    } finally {
      ex.adj_free(piece);
    }
    return { sampleRate, channels, frames, samples: frames * channels === samples.length ? samples : samples.slice(0, frames * channels) };
  });
}

/**
 * Decodes a file into a Web Audio buffer made by ctx.createBuffer: planar
 * Float32 channels, each sample / 32768.
 */
export function toAudioBuffer(ctx, bytes, options = {}) {
  const { sampleRate, channels, frames, samples } = decodeWav(bytes, options);
  if (frames === 0) throw new Error('adpcmdec: the file holds no samples to play');
  const buffer = ctx.createBuffer(channels, frames, sampleRate);
  const plane = new Float32Array(frames);
  for (let c = 0; c < channels; ++c) {
    for (let f = 0, i = c; f < frames; ++f, i += channels) plane[f] = samples[i] / 32768;
    buffer.copyToChannel(plane, c);
  }
  return buffer;
}
