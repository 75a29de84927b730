// SPDX-License-Identifier: MIT
// The one WebAssembly instance of a page or process and the heap helpers the
// rest of the wrapper shares. Everything a call allocates is freed before the
// call returns or throws; a Decoder or WavStream holds only its own state.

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
 * Loads and instantiates the module once; later calls return the same
 * promise. `host.moduleBytes(simd)` gives the package's own module bytes,
 * `host.fetchBytes(url)` those at a URL.
 */
export function start(options, host) {
  if (!loading) {
    loading = instantiate(options ?? {}, host).catch((e) => {
      loading = null;
      throw e;
    });
  }
  return loading;
}

async function instantiate(options, host) {
  const wantSimd = options.simd === undefined || options.simd === 'auto' ? simdSupported() : Boolean(options.simd);
  if (wantSimd && !simdSupported()) throw new Error('adpcmdec: this engine has no WebAssembly SIMD');
  let source = options.module;
  if (source === undefined) source = await host.moduleBytes(wantSimd);
  else if (typeof source === 'string' || source instanceof URL) source = await host.fetchBytes(source);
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

export function ready() {
  if (wasm === null) throw new Error('adpcmdec: call (and await) init() first');
  return wasm;
}

export function asBytes(input, what = 'input') {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError(`adpcmdec: ${what} must be a Uint8Array, an ArrayBuffer or another ArrayBuffer view`);
}

export function cString(ex, address) {
  const heap = new Uint8Array(ex.memory.buffer);
  let end = address;
  while (heap[end] !== 0) ++end;
  let text = '';
  for (let i = address; i < end; ++i) text += String.fromCharCode(heap[i]);
  return text;
}

export const OUT_OF_MEMORY = 'adpcmdec: out of WebAssembly memory';

/** A heap block of `bytes` bytes; the caller frees it. */
export function alloc(ex, bytes) {
  const address = ex.adj_alloc(bytes);
  if (address === 0) throw new RangeError(`${OUT_OF_MEMORY} (${bytes} more bytes needed)`);
  return address;
}

/** Copies bytes into a fresh heap block; the caller frees it. */
export function copyIn(ex, bytes) {
  const address = alloc(ex, bytes.length);
  new Uint8Array(ex.memory.buffer, address, bytes.length).set(bytes);
  return address;
}
