// SPDX-License-Identifier: MIT
// Serves this folder on 127.0.0.1 for a browser: `node web/serve.mjs
// [--port=8000]` and open the address it prints. The page works from
// file:// too; this is for browsers or settings that keep file:// pages from
// running scripts. Only files in this folder are served, read-only.
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wav': 'audio/wav', '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml' };

/** A server for `folder` (bound by the caller); files only, no listings. */
export function folderServer(folder) {
  return createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(folder, path));
    let size = -1;
    try {
      if (file.startsWith(folder + sep)) {
        const st = statSync(file);
        if (st.isFile()) size = st.size;
      }
    } catch {
      // not there: 404 below
    }
    if (size < 0) {
      response.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream', 'content-length': size,
      'cache-control': 'no-cache', 'x-content-type-options': 'nosniff' });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).pipe(response);
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === normalize(process.argv[1])) {
  const portArg = process.argv.find((a) => a.startsWith('--port='));
  const port = portArg ? Number(portArg.slice(7)) : 8000;
  const server = folderServer(here);
  server.on('error', (e) => {
    console.error(`serve.mjs: ${e.message}${e.code === 'EADDRINUSE' ? ' (another port: --port=N)' : ''}`);
    process.exit(1);
  });
  server.listen(port, '127.0.0.1', () => console.log(`serving ${here} at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`));
}
