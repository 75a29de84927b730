// SPDX-License-Identifier: MIT
// Types of the adpcmdec package: Microsoft ADPCM and IMA ADPCM WAVE files to
// 16-bit PCM, in WebAssembly.

/** Bytes of a file or of a raw block stream. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

export interface InitOptions {
  /** true: the SIMD build (throws where the engine lacks SIMD); false: the plain build; 'auto' (default): SIMD where available. */
  simd?: boolean | 'auto';
  /** The module itself, for hosts that place the .wasm file elsewhere: its bytes, its URL, a fetch Response or a compiled module. */
  module?: ArrayBuffer | ArrayBufferView | URL | string | { arrayBuffer(): Promise<ArrayBuffer> } | WebAssembly.Module;
}

/** Loads the WebAssembly module once; later calls return the same promise. Must finish before any other call. */
export function init(options?: InitOptions): Promise<{ simd: boolean; vectorCode: 'sse4.1' | 'portable' }>;

/** The decoder's code for whole blocks: 'sse4.1' (its SSE4.1 lanes, compiled to WebAssembly SIMD) or 'portable'. */
export function vectorCode(): 'sse4.1' | 'portable';

/** Whether this engine validates WebAssembly 128-bit SIMD. */
export function simdSupported(): boolean;

/** Whether the loaded module is the SIMD build (false before init()). */
export function simdEnabled(): boolean;

/** The module's memory size and the blocks the binding holds (0 when no Decoder is alive). */
export function heapStats(): { memoryBytes: number; liveBlocks: number };

export interface WavInfo {
  /** 'ms': Microsoft ADPCM (format tag 2); 'ima': IMA/DVI ADPCM (0x11), also inside WAVE_FORMAT_EXTENSIBLE. */
  format: 'ima' | 'ms';
  formatTag: number;
  channels: 1 | 2;
  sampleRate: number;
  blockAlign: number;
  framesPerBlock: number;
  /** Exact length in frames (samples per channel), the last block's padding trimmed where the file says so. */
  frames: number;
  /** Blocks in the data chunk that yield frames: the whole ones, and a cut last one if it holds a block header. */
  blocks: number;
  /** frames / sampleRate, in seconds. */
  duration: number;
  dataOffset: number;
  dataBytes: number;
  /** The data chunk's size as its header gives it; null when it gives none (0 or 0xFFFFFFFF: a streaming writer). */
  dataBytesClaimed: number | null;
  /** The frames the claimed data would hold, the fact rule applied; null when the size is not given. */
  claimedFrames: number | null;
  /** The fact chunk's sample count; null when there is none. */
  factFrames: number | null;
  /** The samples per block the fmt chunk declares (0 when absent). */
  declaredFramesPerBlock: number;
  /** What the reader noticed and worked around, in words (e.g. a file cut short). */
  warnings: string[];
  /** The same as stable codes, in the same order. */
  warningCodes: Array<'cut-short' | 'fact-ignored' | 'size-unknown' | 'partial-block' | 'frames-per-block'>;
}

/** On an Error for a file whose format the reader refuses: what its header says, so that a host can read it some other way. */
export interface RefusedFormatInfo {
  formatTag: number;
  /** "PCM", "IEEE float", "MPEG layer 3", ... */
  formatName: string;
  channels: number;
  sampleRate: number;
  blockAlign: number;
  bitsPerSample: number;
  dataOffset: number | null;
  dataBytes: number | null;
  /** dataBytes / blockAlign for PCM, IEEE float, A-law and mu-law; null otherwise. */
  frames: number | null;
}

/**
 * Describes an ADPCM WAVE file without decoding it. Throws an Error with the reader's message for files it refuses
 * (with `info: RefusedFormatInfo` when the format is what it refuses). Out of WebAssembly memory: a RangeError.
 */
export function wavInfo(bytes: Bytes): WavInfo;

export interface DecodeOptions {
  /** First frame to decode (default 0); at or past the end gives no samples. */
  start?: number;
  /** At most this many frames (default: to the end). */
  frames?: number;
}

export interface DecodeInt16Options extends DecodeOptions {
  output?: 'int16';
  /** Decode into this array (at least frames × channels long); `samples` is then a view of its start. */
  into?: Int16Array;
}

export interface DecodeFloat32Options extends DecodeOptions {
  output: 'float32';
  /** Decode into these planes (one per channel, each at least frames long); `channelData` are then views of their starts. */
  into?: Float32Array[];
}

export interface DecodedWav {
  sampleRate: number;
  channels: 1 | 2;
  frames: number;
  /** Interleaved (left, right) signed 16-bit samples, frames × channels of them. */
  samples: Int16Array;
}

/** The shape of an AudioBuffer's data (and of audio-decode's result). */
export interface DecodedWavFloat32 {
  sampleRate: number;
  channels: 1 | 2;
  frames: number;
  /** One plane per channel, each sample / 32768. */
  channelData: Float32Array[];
}

/** Decodes an ADPCM WAVE file, or the frames from `start` on. Throws as wavInfo does. */
export function decodeWav(bytes: Bytes, options?: DecodeInt16Options): DecodedWav;
export function decodeWav(bytes: Bytes, options: DecodeFloat32Options): DecodedWavFloat32;

export interface StreamDescription {
  /** 2 (Microsoft ADPCM) or 0x11 (IMA ADPCM). */
  formatTag: number;
  channels: number;
  sampleRate?: number;
  /** Bytes per block, all channels: a header and whole data units. */
  blockAlign: number;
  /** 4 (the default). */
  bitsPerSample?: number;
  /** The fmt chunk's bytes after cbSize (samples per block; Microsoft ADPCM also its coefficient pairs). */
  extra?: Bytes | null;
}

/**
 * Decodes a raw block stream (the bytes of a data chunk) in chunks of any size. Costs its decoder state and the
 * bytes of a cut unit in WebAssembly memory; call free() when done (a forgotten one is freed when collected).
 */
export class Decoder {
  constructor(description: StreamDescription);
  readonly channels: number;
  /** The interleaved samples that this chunk completes; bytes of a unit it cuts wait for the next chunk. */
  decode(chunk: Bytes): Int16Array;
  /** After a seek: drops a cut unit and reads the next chunk from a block header. */
  flush(): void;
  /** Gives the decoder's WebAssembly memory back; later calls throw. */
  free(): void;
}

export interface WavStreamOptions {
  /** 'int16' (default): each piece an interleaved Int16Array; 'float32': each piece one Float32Array per channel. */
  output?: 'int16' | 'float32';
}

/**
 * A WAVE file decoded as its bytes arrive (fetch bodies, Node streams): decode(chunk) returns the samples each chunk
 * completes and end() the rest; together they equal decodeWav() of the whole file, the exact length included. Also a
 * TransformStream: `response.body.pipeThrough(new WavStream())`.
 */
export class WavStream<Piece extends Int16Array | Float32Array[] = Int16Array> {
  /** For float output: new WavStream<Float32Array[]>({ output: 'float32' }). */
  constructor(options?: WavStreamOptions);
  /** null until the header has arrived; then its facts (frames: what the claimed data holds); after end(), wavInfo()'s. */
  readonly info: (Omit<WavInfo, 'frames' | 'blocks' | 'duration' | 'dataBytes'> & {
    frames: number | null; blocks: number | null; duration: number | null; dataBytes: number | null;
  }) | null;
  /** Frames returned so far. */
  readonly frames: number;
  /** The samples this chunk completes (none until the header is complete). */
  decode(chunk: Bytes): Piece;
  /** The input is over: the samples still due; settles info and frees the decoder. Throws if no data chunk came. */
  end(): Piece;
  /** Gives the decoder's memory back without finishing. */
  free(): void;
  readonly writable: WritableStream<Bytes>;
  readonly readable: ReadableStream<Piece>;
}

export interface EncodeOptions {
  /** Required unless the audio is a decodeWav() result. */
  sampleRate?: number;
  /** For interleaved Int16Array samples (default 1). */
  channels?: number;
}

/**
 * 16-bit PCM WAVE bytes (the canonical 44-byte header) from interleaved Int16Array samples, from Float32Array planes
 * (x × 32768, rounded and clamped) or from a decodeWav() result.
 */
export function encodeWav(audio: Int16Array | Float32Array[] | DecodedWav | DecodedWavFloat32, options?: EncodeOptions): Uint8Array;

/** What toAudioBuffer needs of an AudioBuffer (the DOM's AudioBuffer has it). */
export interface AudioBufferLike {
  copyToChannel(source: Float32Array, channelNumber: number, bufferOffset?: number): void;
}

/**
 * Decodes a file into a Web Audio buffer made by ctx.createBuffer (planar
 * Float32, samples / 32768); with a DOM AudioContext the result is an AudioBuffer.
 */
export function toAudioBuffer<B extends AudioBufferLike>(
  ctx: { createBuffer(numberOfChannels: number, length: number, sampleRate: number): B },
  bytes: Bytes,
  options?: DecodeOptions,
): B;
