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
  /** Whole and partial blocks in the data chunk. */
  blocks: number;
  /** frames / sampleRate, in seconds. */
  duration: number;
  dataOffset: number;
  dataBytes: number;
  /** What the reader noticed and worked around, in words (e.g. a file cut short). */
  warnings: string[];
}

/** Describes an ADPCM WAVE file without decoding it. Throws an Error with the reader's message for files it refuses. */
export function wavInfo(bytes: Bytes): WavInfo;

export interface DecodeOptions {
  /** First frame to decode (default 0); past the end gives no samples. */
  start?: number;
  /** At most this many frames (default: to the end). */
  frames?: number;
}

export interface DecodedWav {
  sampleRate: number;
  channels: 1 | 2;
  frames: number;
  /** Interleaved (left, right) signed 16-bit samples, frames × channels of them. */
  samples: Int16Array;
}

/** Decodes an ADPCM WAVE file, or the frames from `start` on. Throws an Error with the reader's message for files it refuses. */
export function decodeWav(bytes: Bytes, options?: DecodeOptions): DecodedWav;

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

/** Decodes a raw block stream (the bytes of a data chunk) in chunks of any size. Call free() when done. */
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
