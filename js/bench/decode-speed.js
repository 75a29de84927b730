// SPDX-License-Identifier: MIT
// Decode speed in Node, as medians of paired rounds in one run: each round
// times the contenders back to back on the same stream, so that load from
// elsewhere on the machine touches both alike, and the figure is the median
// of the rounds' ratios.
//
// Streams: sox-made 60-second files of the four layouts (44.1 kHz, noise and
// a sweep), made as bench/ makes them, under the same names, so that the
// native benchmark can read the very same files.
//
// Contenders:
//  - the package's decodeWav, SIMD and plain builds, into fresh arrays and
//    into the caller's (`into`, as a player decoding file after file does);
//  - on IMA mono, wavefile's JavaScript decoder (fromIMAADPCM), against
//    decodeWav into fresh arrays as wavefile makes them. wavefile decodes
//    every block as mono, so IMA mono is its only fair layout; its output is
//    not exact (each block's header sample twice, the last block left out,
//    zeros after), so the check maps its blocks onto ours and requires the
//    other samples to be equal, so that both did the same work;
//  - with --native=PATH (bench/'s adpcmdec_bench), the native decoder's
//    SSE4.1 back-end (--back-end=sse4.1) in the host loop of 64 KiB buffers,
//    against the SIMD build, whose WebAssembly code is that same back-end.
//
//   node bench/decode-speed.js [--seconds=60] [--rounds=11] [--streams=DIR] [--native=PATH] [--layouts=ima_mono,...]
// Prints one line per stream and contender (median Msamples/s), then `ratio`
// lines: `ratio ima_mono: 105.2x wavefile` and
// `ratio LAYOUT simd/native-sse4.1: 0.62`.
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import wavefilePkg from 'wavefile';

// Garbage from one contender is collected before the next is timed; the
// collections must not flush the contenders' compiled code (V8 drops the
// bytecode of functions that sat out a few collections), which would make
// every round a cold start for wavefile.
v8.setFlagsFromString('--expose-gc');
v8.setFlagsFromString('--no-flush-bytecode');
const gc = vm.runInNewContext('gc');

const { WaveFile } = wavefilePkg;
const pkgDir = dirname(dirname(fileURLToPath(import.meta.url)));
const arg = (name, fallback) => {
  const hit = process.argv.find((a) => a.startsWith(`--${name}=`));
  return hit ? hit.slice(name.length + 3) : fallback;
};
const seconds = Number(arg('seconds', '60'));
const rounds = Number(arg('rounds', '11'));
const streamDir = arg('streams', join(dirname(pkgDir), 'build', 'js-bench'));
const native = arg('native', null);
const only = arg('layouts', null)?.split(',');

const kinds = [
  { name: 'ms_mono', encoding: 'ms-adpcm', channels: 1 },
  { name: 'ms_stereo', encoding: 'ms-adpcm', channels: 2 },
  { name: 'ima_mono', encoding: 'ima-adpcm', channels: 1 },
  { name: 'ima_stereo', encoding: 'ima-adpcm', channels: 2 },
];

function stream(kind) {
  const path = join(streamDir, `${kind.name}-${seconds}s.wav`);
  if (existsSync(path)) return path;
  mkdirSync(streamDir, { recursive: true });
  const source = `${path}.src.wav`;
  const len = String(seconds);
  const synth = kind.channels === 2 ? ['synth', len, 'sine', '100-3000', 'pinknoise']
    : ['synth', len, 'pinknoise', 'synth', len, 'sine', 'mix', '300-2000'];
  execFileSync('sox', ['-q', '-n', '-r', '44100', '-c', String(kind.channels), '-b', '16', source, ...synth, 'gain', '-8']);
  execFileSync('sox', ['-q', source, '-e', kind.encoding, path]);
  rmSync(source, { force: true });
  return path;
}

function seconds1(fn) {
  gc();
  const t0 = process.hrtime.bigint();
  const result = fn();
  return { s: Number(process.hrtime.bigint() - t0) / 1e9, result };
}

// Fastest of a few back-to-back runs inside a round: one run of a few
// milliseconds is at the mercy of a single timer interrupt.
function timed(fn, repeats = 3) {
  let best = null;
  for (let i = 0; i < repeats; ++i) {
    const t = seconds1(fn);
    if (best === null || t.s < best.s) best = t;
  }
  return best;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

// The native SSE4.1 back-end in the host loop, in samples/s: the
// `ratio LAYOUT host_64KiB vorn N` line, N in Msamples/s.
function nativeRate(kind) {
  const out = execFileSync(native, [`--streams=${streamDir}`, `--seconds=${seconds}`, '--back-end=sse4.1',
    `--benchmark_filter=^vorn/${kind.name}/host_64KiB$`, '--benchmark_min_time=0.3'],
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 26 });
  const hit = new RegExp(`^ratio ${kind.name} +host_64KiB vorn +([0-9.]+)`, 'm').exec(out);
  if (!hit) throw new Error(`${native}: no host_64KiB figure for ${kind.name}`);
  return Number(hit[1]) * 1e6;
}

// Each build from its own copy of dist/, so that each has its own instance.
const copies = [];
const builds = {};
for (const variant of ['simd', 'plain']) {
  const copy = mkdtempSync(join(tmpdir(), `adpcmdec-bench-${variant}-`));
  copies.push(copy);
  cpSync(join(pkgDir, 'dist'), copy, { recursive: true });
  const pkg = await import(pathToFileURL(join(copy, 'node.js')).href);
  await pkg.init({ simd: variant === 'simd' });
  builds[variant] = pkg;
}
process.on('exit', () => copies.forEach((c) => rmSync(c, { recursive: true, force: true })));

let failed = false;
const ms = (n, s) => (n / s / 1e6).toFixed(1).padStart(8);
console.log(`streams: ${seconds} s at 44100 Hz; medians of ${rounds} paired rounds; ${cpus()[0]?.model ?? 'unknown processor'}`);
for (const kind of kinds.filter((k) => !only || only.includes(k.name))) {
  const bytes = new Uint8Array(readFileSync(stream(kind)));
  const info = builds.simd.wavInfo(bytes);
  const n = info.frames * info.channels;
  const into = new Int16Array(n);
  const rates = { simd: [], plain: [], 'simd into': [], 'plain into': [], wavefile: [], native: [] };
  const wavefileRatios = [];
  const nativeRatios = [];
  let wavefileOut = null;
  // Round -1 warms every contender up and is not counted.
  for (let r = -1; r < rounds; ++r) {
    const counted = r >= 0;
    for (const variant of ['simd', 'plain']) {
      const reused = timed(() => builds[variant].decodeWav(bytes, { into }));
      const fresh = timed(() => builds[variant].decodeWav(bytes));
      if (!counted) continue;
      rates[variant].push(n / fresh.s);
      rates[`${variant} into`].push(n / reused.s);
    }
    if (kind.name === 'ima_mono') {
      const wf = timed(() => {
        const w = new WaveFile(bytes);
        w.fromIMAADPCM();
        return w.getSamples(false, Int16Array);
      }, 1);
      const ours = timed(() => builds.simd.decodeWav(bytes), 1);
      wavefileOut = wf.result;
      if (!counted) continue;
      rates.wavefile.push(wf.result.length / wf.s);
      wavefileRatios.push(wf.s / ours.s);
    }
    if (native && counted) {
      const rate = nativeRate(kind);
      rates.native.push(rate);
      nativeRatios.push(rates['simd into'][r] / rate);
    }
  }
  for (const [what, list] of Object.entries(rates)) {
    if (list.length) console.log(`${kind.name.padEnd(11)} ${what.padEnd(22)} ${ms(median(list), 1)} Msamples/s`);
  }
  if (kind.name === 'ima_mono') {
    const a = builds.simd.decodeWav(bytes).samples;
    const b = wavefileOut;
    const { framesPerBlock, blocks } = info;
    let same = true;
    for (let block = 0; same && block < blocks - 1; ++block) {
      const o = block * framesPerBlock;
      const w = block * (framesPerBlock + 1);
      same = b[w] === a[o];
      for (let i = 0; same && i < framesPerBlock; ++i) same = a[o + i] === b[w + 1 + i];
    }
    console.log(`check wavefile ${kind.name}: ${same ? 'equal' : 'DIFFERENT'} samples in the ${blocks - 1} blocks it decodes` +
      ' (less its repeated header samples)');
    if (!same) failed = true;
    console.log(`ratio ${kind.name}: ${median(wavefileRatios).toFixed(1)}x wavefile (decodeWav, SIMD build, fresh arrays)`);
  }
  if (native) {
    console.log(`ratio ${kind.name} simd/native-sse4.1: ${median(nativeRatios).toFixed(2)} (decodeWav into, against the host loop of 64 KiB)`);
  }
}
process.exit(failed ? 1 : 0);
