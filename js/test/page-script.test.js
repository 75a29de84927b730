// SPDX-License-Identifier: MIT
// The page works from a fresh clone with no build: web/adpcmdec-page.js is
// committed, and must be what this tree's build makes of the package.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { pkgDir, root } from './support.js';

test('web/adpcmdec-page.js is committed and current', () => {
  const committed = readFileSync(join(root, 'web', 'adpcmdec-page.js'));
  const built = readFileSync(join(pkgDir, 'dist', 'adpcmdec-page.js'));
  assert.ok(committed.equals(built),
    'web/adpcmdec-page.js differs from the build of this tree: run `npm --prefix js run page` and commit web/adpcmdec-page.js');
  const tracked = spawnSync('git', ['ls-files', '--error-unmatch', 'web/adpcmdec-page.js'], { cwd: root, stdio: 'ignore' });
  // Outside a git checkout (an unpacked source archive) there is nothing to ask.
  if (tracked.error === undefined && spawnSync('git', ['rev-parse'], { cwd: root, stdio: 'ignore' }).status === 0) {
    assert.equal(tracked.status, 0, 'web/adpcmdec-page.js is not committed');
  }
});
