#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the npm package and runs its Node benchmark briefly on short
# streams, so that it keeps working: wavefile's IMA ADPCM samples must equal
# ours and the ratio lines must appear. Speed is not judged here; the package
# itself is tested by the js label of the test suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh js sox
echo "--- npm ci and the emscripten build"
npm --prefix js ci --no-audit --no-fund >/dev/null
npm --prefix js run build
echo "--- benchmark (5-second streams)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/bench.log
node js/bench/decode-speed.js --seconds=5 --runs=2 --streams="$work" | tee "$log"
grep -q "^check wavefile ima_mono: equal" "$log" || { echo "FAIL: wavefile and the package disagree"; exit 1; }
grep -qE "^ratio ima_mono simd: [0-9.]+x wavefile" "$log" || { echo "FAIL: no ratio line"; exit 1; }
echo "js-bench: ok"
