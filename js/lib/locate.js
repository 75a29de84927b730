// SPDX-License-Identifier: MIT
// Where the package's WebAssembly modules are: beside this file. The literal
// `new URL('./x.wasm', import.meta.url)` form is what bundlers (webpack, Vite,
// Parcel, esbuild) recognise and copy. In Node (a file: URL) the bytes are
// read with fs, elsewhere fetched.

export function moduleUrl(simd) {
  return simd ? new URL('./adpcmdec-simd.wasm', import.meta.url) : new URL('./adpcmdec.wasm', import.meta.url);
}

export async function moduleBytes(simd) {
  return fetchBytes(moduleUrl(simd));
}

export async function fetchBytes(url) {
  const where = url instanceof URL ? url : new URL(String(url), import.meta.url);
  if (where.protocol === 'file:') {
    const fs = await import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:fs/promises');
    return new Uint8Array(await fs.readFile(where));
  }
  const response = await fetch(where);
  if (!response.ok) throw new Error(`adpcmdec: cannot load ${where}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}
