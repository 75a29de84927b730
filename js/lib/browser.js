// SPDX-License-Identifier: MIT
// The package's entry point for browsers and bundlers: both WebAssembly
// modules travel inside the script (modules.js, written by the build), so
// that no bundler has to find, copy or serve a .wasm file, and a page opened
// from file:// works too. Only the one init() picks is decoded.
import { simd, plain } from './modules.js';
import { start } from './instance.js';

export * from './api.js';

function fromBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`adpcmdec: cannot load ${url}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

const host = { moduleBytes: async (wantSimd) => fromBase64(wantSimd ? simd : plain), fetchBytes };

/**
 * Loads and instantiates the WebAssembly module once; later calls return the
 * same promise. options.simd: true, false or 'auto' (default: SIMD where the
 * engine has it). options.module: the module's bytes, a URL, a Response or a
 * WebAssembly.Module, for hosts that place the file themselves.
 */
export function init(options) {
  return start(options, host);
}
