// SPDX-License-Identifier: MIT
// Decode speed in Node: the package's decodeWav on sox-made 60-second streams
// of the four layouts (44.1 kHz, noise and a sweep, as bench/ makes them),
// against wavefile's JavaScript IMA ADPCM decoder (fromIMAADPCM). wavefile
// decodes every block as mono, so it is compared on IMA mono only. Its output
// is not exact: it writes each block's header sample twice, leaves the last
// block out and pads with zeros; the check below maps its blocks onto ours
// and requires every other sample to be equal, so that both did the same work.
//
//   node bench/decode-speed.js [--seconds=60] [--runs=5] [--streams=DIR]
// Prints one line per stream and build, and a `ratio` line for IMA mono.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import wavefilePkg from 'wavefile';

const { WaveFile } = wavefilePkg;
const pkgDir = dirname(dirname(fileURLToPath(import.meta.url)));
const arg = (name, fallback) => {
  const hit = process.argv.find((a) => a.startsWith(`--${name}=`));
  return hit ? hit.slice(name.length + 3) : fallback;
};
const seconds = Number(arg('seconds', '60'));
const runs = Number(arg('runs', '5'));
const streamDir = arg('streams', join(dirname(pkgDir), 'build', 'js-bench'));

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
  execFileSync('rm', ['-f', source]);
  return path;
}

// Best of `runs` timings, in seconds.
function best(fn) {
  let fastest = Infinity;
  let result;
  for (let i = 0; i < runs; ++i) {
    const t0 = process.hrtime.bigint();
    result = fn();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - t0) / 1e9);
  }
  return { seconds: fastest, result };
}

const builds = [];
for (const variant of ['simd', 'plain']) {
  const pkg = await import(new URL(`../dist/index.js?variant=${variant}`, import.meta.url).href);
  await pkg.init({ simd: variant === 'simd' });
  builds.push({ variant, pkg });
}

let failed = false;
const mega = (samples, s) => (samples / s / 1e6).toFixed(1);
console.log(`streams: ${seconds} s at 44100 Hz, best of ${runs} runs`);
for (const kind of kinds) {
  const bytes = new Uint8Array(readFileSync(stream(kind)));
  const ours = {};
  for (const { variant, pkg } of builds) {
    const t = best(() => pkg.decodeWav(bytes));
    ours[variant] = t;
    console.log(`${kind.name.padEnd(11)} adpcmdec (${variant.padEnd(5)}) ${mega(t.result.samples.length, t.seconds).padStart(7)} Msamples/s  ${(t.seconds * 1000).toFixed(2)} ms`);
  }
  if (kind.name !== 'ima_mono') continue;
  const wf = best(() => {
    const w = new WaveFile(bytes);
    w.fromIMAADPCM();
    return w.getSamples(false, Int16Array);
  });
  console.log(`${kind.name.padEnd(11)} wavefile         ${mega(wf.result.length, wf.seconds).padStart(7)} Msamples/s  ${(wf.seconds * 1000).toFixed(2)} ms`);
  const a = ours.simd.result.samples;
  const b = wf.result;
  const { framesPerBlock, blocks } = builds[0].pkg.wavInfo(bytes);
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
  for (const variant of ['simd', 'plain']) {
    console.log(`ratio ${kind.name} ${variant}: ${(wf.seconds / ours[variant].seconds).toFixed(1)}x wavefile`);
  }
}
process.exit(failed ? 1 : 0);
