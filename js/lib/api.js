// SPDX-License-Identifier: MIT
// Everything the package exports but init(), which each entry point defines
// with its own way of finding the WebAssembly module.
export { heapStats, simdEnabled, simdSupported, vectorCode } from './instance.js';
export { Decoder } from './decoder.js';
export { decodeWav, toAudioBuffer, wavInfo } from './wav.js';
export { WavStream } from './stream.js';
export { encodeWav } from './encode.js';
