#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The npm package and the page, run directly so that each node test run's
# own summary reaches the log (the README's test command runs the same tests
# as CTest tests of label js, where only CTest's lines show): npm ci, the
# emscripten build, the node tests, the page and the bundler matrix in
# Chromium, then the Node benchmark briefly on 5-second streams, so that it
# keeps working: wavefile's IMA ADPCM samples must equal ours and the ratio
# line must appear. Speed is not judged here.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh
echo "--- npm ci and the emscripten build"
npm --prefix js ci --no-audit --no-fund >/dev/null
npm --prefix js run build
# One build of the reference decoder for all the test files.
cmake -S . -B build/ci-js-cli -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/ci-js-cli --target adpcmdec >/dev/null
export ADPCMDEC_CLI=$PWD/build/ci-js-cli/tools/adpcmdec/adpcmdec
echo "--- node tests"
npm --prefix js test
echo "--- the page and the bundlers in chromium"
npm --prefix js run test:browser
echo "--- benchmark (5-second streams)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/bench.log
node js/bench/decode-speed.js --seconds=5 --rounds=3 --streams="$work" | tee "$log"
grep -q "^check wavefile ima_mono: equal" "$log" || { echo "FAIL: wavefile and the package disagree"; exit 1; }
grep -qE "^ratio ima_mono: [0-9.]+x wavefile" "$log" || { echo "FAIL: no ratio line"; exit 1; }
echo "js: ok"
