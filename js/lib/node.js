// SPDX-License-Identifier: MIT
// The package's entry point in Node (and Deno, Bun): the WebAssembly modules
// are read from beside this file with fs.
import { readFile } from 'node:fs/promises';
import { start } from './instance.js';

export * from './api.js';

async function fetchBytes(url) {
  const where = url instanceof URL ? url : new URL(String(url), import.meta.url);
  if (where.protocol === 'file:') return new Uint8Array(await readFile(where));
  const response = await fetch(where);
  if (!response.ok) throw new Error(`adpcmdec: cannot load ${where}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

const host = {
  moduleBytes: (simd) => fetchBytes(new URL(simd ? './adpcmdec-simd.wasm' : './adpcmdec.wasm', import.meta.url)),
  fetchBytes,
};

/**
 * Loads and instantiates the WebAssembly module once; later calls return the
 * same promise. options.simd: true, false or 'auto' (default: SIMD where the
 * engine has it). options.module: the module's bytes, a URL, a Response or a
 * WebAssembly.Module, for hosts that place the file themselves.
 */
export function init(options) {
  return start(options, host);
}
