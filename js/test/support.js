// SPDX-License-Identifier: MIT
// Shared by the node tests: the package build under test, the project's own
// command-line decoder as the reference (`adpcmdec --raw`), a small RIFF
// reader for the fmt and data chunks, and a table of encoder-made files.
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const pkgDir = dirname(dirname(fileURLToPath(import.meta.url)));
export const root = dirname(pkgDir);
export const samplesDir = join(root, 'samples');
export const bundledSamples = ['speech-ima.wav', 'speech-ms-stereo.wav'].map((n) => join(samplesDir, n));

// A fresh instance of the package per variant: each variant loads its own
// copy of dist/ (the ES module loader keeps one instance of a module per
// URL), so that each has its own WebAssembly instance.
export async function loadPackage(variant = 'auto') {
  const copy = mkdtempSync(join(tmpdir(), `adpcmdec-${variant}-`));
  process.on('exit', () => rmSync(copy, { recursive: true, force: true }));
  cpSync(join(pkgDir, 'dist'), copy, { recursive: true });
  const pkg = await import(pathToFileURL(join(copy, 'node.js')).href);
  await pkg.init({ simd: variant === 'auto' ? 'auto' : variant === 'simd' });
  return pkg;
}

let cliPath = null;

// The command-line decoder built from this tree: $ADPCMDEC_CLI (CTest passes
// its own build's), else a release build in build/js-cli at the top. node
// --test runs the test files in processes of their own at the same time, so
// the build holds a lock (flock, util-linux): the first process builds, the
// others wait and find it up to date.
export function cli() {
  if (cliPath) return cliPath;
  if (process.env.ADPCMDEC_CLI) return (cliPath = process.env.ADPCMDEC_CLI);
  const dir = join(root, 'build', 'js-cli');
  mkdirSync(dir, { recursive: true });
  const build = 'cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$2/build.log" 2>&1 && ' +
    'cmake --build "$2" --target adpcmdec >>"$2/build.log" 2>&1 || { cat "$2/build.log" >&2; exit 1; }';
  execFileSync('flock', [join(dir, '.lock'), 'sh', '-c', build, 'sh', root, dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  return (cliPath = join(dir, 'tools', 'adpcmdec', 'adpcmdec'));
}

// adpcmdec --raw [args] IN -: little-endian 16-bit samples, which is this
// machine's (and WebAssembly's) order.
export function cliRaw(file, args = []) {
  const out = execFileSync(cli(), ['--raw', ...args, file, '-'], { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
  return new Int16Array(out.buffer, out.byteOffset, out.byteLength / 2).slice();
}

// The fmt fields and the data chunk of a plain RIFF WAVE file.
export function riffChunks(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let fmt = null;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = String.fromCharCode(...bytes.subarray(at, at + 4));
    const size = view.getUint32(at + 4, true);
    const body = bytes.subarray(at + 8, Math.min(bytes.length, at + 8 + size));
    if (id === 'fmt ') {
      fmt = {
        formatTag: view.getUint16(at + 8, true),
        channels: view.getUint16(at + 10, true),
        sampleRate: view.getUint32(at + 12, true),
        blockAlign: view.getUint16(at + 20, true),
        bitsPerSample: view.getUint16(at + 22, true),
        extra: size > 18 ? body.subarray(18, 18 + view.getUint16(at + 24, true)) : new Uint8Array(0),
      };
    }
    if (id === 'data') return { fmt, data: size === 0 || size === 0xffffffff ? bytes.subarray(at + 8) : body };
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

export function haveTool(name) {
  return spawnSync(name, ['--version'], { stdio: 'ignore' }).status === 0 || spawnSync(name, ['-version'], { stdio: 'ignore' }).status === 0;
}

// One file per layout and encoder: sox picks its own block size, ffmpeg is
// given small and large ones. Signals: a chirp, noise, a full-scale square.
export const encodedTable = [
  { name: 'sox-ima-mono', tool: 'sox', encoding: 'ima-adpcm', channels: 1, rate: 8000, signal: 'chirp' },
  { name: 'sox-ima-stereo', tool: 'sox', encoding: 'ima-adpcm', channels: 2, rate: 22050, signal: 'noise' },
  { name: 'sox-ms-mono', tool: 'sox', encoding: 'ms-adpcm', channels: 1, rate: 11025, signal: 'square' },
  { name: 'sox-ms-stereo', tool: 'sox', encoding: 'ms-adpcm', channels: 2, rate: 44100, signal: 'chirp' },
  { name: 'ffmpeg-ima-mono-256', tool: 'ffmpeg', codec: 'adpcm_ima_wav', block: 256, channels: 1, rate: 16000, signal: 'noise' },
  { name: 'ffmpeg-ima-stereo-2048', tool: 'ffmpeg', codec: 'adpcm_ima_wav', block: 2048, channels: 2, rate: 32000, signal: 'chirp' },
  { name: 'ffmpeg-ms-mono-64', tool: 'ffmpeg', codec: 'adpcm_ms', block: 64, channels: 1, rate: 8000, signal: 'chirp' },
  { name: 'ffmpeg-ms-stereo-1024', tool: 'ffmpeg', codec: 'adpcm_ms', block: 1024, channels: 2, rate: 48000, signal: 'square' },
];

function synth(signal, channels) {
  const both = (a, b) => (channels === 2 ? [...a, ...b] : a);
  if (signal === 'chirp') return [...both(['sine', '50-8000'], ['sine', '3000-100']), 'vol', '0.9'];
  if (signal === 'noise') return [...both(['whitenoise'], ['pinknoise']), 'vol', '0.8'];
  return [...both(['square', '440'], ['square', '317']), 'gain', '-n', '0'];
}

// Makes the table's files in a temporary folder; returns { dir, files, cleanup }.
export function makeEncodedFiles() {
  const dir = mkdtempSync(join(tmpdir(), 'adpcmdec-js-'));
  const files = [];
  for (const c of encodedTable) {
    const pcm = join(dir, `${c.name}.pcm.wav`);
    const out = join(dir, `${c.name}.wav`);
    execFileSync('sox', ['-D', '-n', '-r', String(c.rate), '-c', String(c.channels), '-b', '16', '-e', 'signed', pcm,
      'synth', '1.3', ...synth(c.signal, c.channels)]);
    if (c.tool === 'sox') execFileSync('sox', ['-D', pcm, '-e', c.encoding, out]);
    else execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-i', pcm, '-c:a', c.codec, '-block_size', String(c.block), out]);
    files.push({ ...c, file: out });
  }
  return { dir, files, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

export function readBytes(file) {
  const b = readFileSync(file);
  return new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
}

export function distBuilt() {
  return existsSync(join(pkgDir, 'dist', 'node.js')) && existsSync(join(pkgDir, 'dist', 'adpcmdec.wasm'));
}

// Deterministic chunk sizes, so that a failure reproduces.
export function randomSizes(seed, total, max) {
  let x = seed >>> 0 || 1;
  const sizes = [];
  for (let left = total; left > 0; ) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    const n = Math.min(left, (x % max) + 1);
    sizes.push(n);
    left -= n;
  }
  return sizes;
}

export function assertSamplesEqual(assert, actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: sample count`);
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) assert.fail(`${what}: sample ${i} is ${actual[i]}, expected ${expected[i]}`);
  }
}

// A WAVE file made of chunks: [id, body] pairs after "RIFF" size "WAVE".
export function riffFile(chunks, riffId = 'RIFF') {
  const parts = chunks.map(([id, body, size]) => {
    const head = new Uint8Array(8);
    head.set([...id].map((c) => c.charCodeAt(0)));
    new DataView(head.buffer).setUint32(4, size ?? body.length, true);
    const pad = body.length & 1 ? new Uint8Array(1) : new Uint8Array(0);
    return [head, body, pad];
  }).flat();
  const total = 4 + parts.reduce((s, p) => s + p.length, 0);
  const out = new Uint8Array(8 + total);
  out.set([...riffId].map((c) => c.charCodeAt(0)));
  new DataView(out.buffer).setUint32(4, total, true);
  out.set([0x57, 0x41, 0x56, 0x45], 8);
  let at = 12;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// The fmt chunk body of a file (all of it, extra bytes included).
export function fmtBody(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 12; at + 8 <= bytes.length; ) {
    const size = view.getUint32(at + 4, true);
    if (String.fromCharCode(...bytes.subarray(at, at + 4)) === 'fmt ') return bytes.slice(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error('no fmt chunk');
}

export function u32(value) {
  const b = new Uint8Array(4);
  new DataView(b.buffer).setUint32(0, value, true);
  return b;
}

// Output pieces of one shape joined: Int16Arrays, or arrays of Float32Array planes.
export function joinPieces(pieces) {
  if (pieces.length === 0 || pieces.every((p) => p instanceof Int16Array)) {
    const out = new Int16Array(pieces.reduce((s, p) => s + p.length, 0));
    let at = 0;
    for (const p of pieces) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
  const planes = pieces.filter((p) => p.length > 0);
  return planes[0].map((_, c) => {
    const out = new Float32Array(planes.reduce((s, p) => s + p[c].length, 0));
    let at = 0;
    for (const p of planes) {
      out.set(p[c], at);
      at += p[c].length;
    }
    return out;
  });
}
