// SPDX-License-Identifier: MIT
// Builds the WebAssembly module from the project's C/C++ sources with
// emscripten, twice: adpcmdec-simd.wasm with 128-bit SIMD and adpcmdec.wasm
// without it (for engines that lack SIMD). Both are bare standalone modules
// that lib/index.js instantiates itself. Then copies the wrapper into dist/
// and writes the page's script with both modules embedded (file:// pages
// cannot fetch a .wasm).
//
//   node scripts/build.mjs            (EMCC=... to use another emcc)
import { spawn } from 'node:child_process';
import { copyFile, mkdir, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { cpus } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makePageScript } from './page-script.mjs';

const pkgDir = dirname(dirname(fileURLToPath(import.meta.url)));
const root = dirname(pkgDir);
const dist = join(pkgDir, 'dist');
const objRoot = join(pkgDir, 'build');
const emcc = process.env.EMCC || 'emcc';
// Debian's emcc runs its JS optimizer with the machine's node, which finds
// Debian's acorn only through NODE_PATH.
const env = { ...process.env, NODE_PATH: [process.env.NODE_PATH, '/usr/share/nodejs'].filter(Boolean).join(':') };
const jobs = Math.max(1, Math.min(4, cpus().length));

// The sources of both libraries, the decoder and the WAVE reader, and the
// folders they include from: the tree's one list of them. Code for other
// processors is behind #if guards.
async function listedSources() {
  const sources = [];
  const includes = [];
  for (const raw of (await readFile(join(root, 'library_sources.txt'), 'utf8')).split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#') || line.startsWith('[')) continue;
    const include = /^include\s+(.+)$/.exec(line);
    if (include) includes.push(join(root, include[1]));
    else sources.push(join(root, line));
  }
  return { sources, includes };
}
const library = await listedSources();

const variants = [
  { name: 'adpcmdec', flags: [] },
  // emscripten compiles the decoder's SSE4.1 back-end to WebAssembly SIMD.
  { name: 'adpcmdec-simd', flags: ['-msimd128', '-msse4.1'] },
];

async function sourcesIn(dir) {
  let names;
  try {
    names = await readdir(join(root, dir));
  } catch (e) {
    if (e.code === 'ENOENT') return [];
    throw e;
  }
  return names.filter((n) => /\.(c|cc|cpp)$/.test(n)).sort().map((n) => join(root, dir, n));
}

function run(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(emcc, args, { env, stdio: ['ignore', 'inherit', 'inherit'] });
    child.on('error', (e) => reject(new Error(`cannot run ${emcc}: ${e.message} (install Debian's emscripten)`)));
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${emcc} failed (${code}): ${args.join(' ')}`))));
  });
}

async function inParallel(tasks) {
  const queue = [...tasks];
  const workers = Array.from({ length: jobs }, async () => {
    while (queue.length) await queue.shift()();
  });
  await Promise.all(workers);
}

const common = ['-O3', '-fno-exceptions', '-fno-rtti', ...library.includes.map((dir) => `-I${dir}`),
  '-Wall', '-Wextra', '-Wpedantic', '-Wconversion', '-Wsign-conversion', '-Wshadow', '-Werror'];

async function buildVariant(variant, sources) {
  const objDir = join(objRoot, variant.name);
  await rm(objDir, { recursive: true, force: true });
  await mkdir(objDir, { recursive: true });
  const objects = [];
  const tasks = sources.map((src) => {
    const obj = join(objDir, relative(root, src).replace(/[\\/]/g, '_') + '.o');
    objects.push(obj);
    const lang = src.endsWith('.c') ? ['-std=c11'] : ['-std=c++20'];
    return () => run([...common, ...lang, ...variant.flags, '-c', src, '-o', obj]);
  });
  await inParallel(tasks);
  await run(['-O3', ...variant.flags, ...objects, '-o', join(dist, `${variant.name}.wasm`),
    '--no-entry', '-sSTANDALONE_WASM', '-sMALLOC=emmalloc', '-sALLOW_MEMORY_GROWTH',
    '-sINITIAL_MEMORY=1MB', '-sTOTAL_STACK=64KB', '-sERROR_ON_UNDEFINED_SYMBOLS=1']);
}

const sources = [...library.sources, ...(await sourcesIn('js/src'))];
await mkdir(dist, { recursive: true });
for (const variant of variants) await buildVariant(variant, sources);
for (const name of await readdir(join(pkgDir, 'lib'))) await copyFile(join(pkgDir, 'lib', name), join(dist, name));
const page = join(root, 'web', 'adpcmdec-page.js');
await writeFile(page, await makePageScript(dist));
for (const name of ['adpcmdec.wasm', 'adpcmdec-simd.wasm']) {
  console.log(`${relative(root, join(dist, name))}: ${(await stat(join(dist, name))).size} bytes`);
}
console.log(`${relative(root, page)}: ${(await readFile(page)).length} bytes; sources: ${sources.map((s) => relative(root, s)).join(' ')}`);
