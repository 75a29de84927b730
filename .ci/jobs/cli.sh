#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long stream through adpcmdec from a pipe to a pipe, to check that memory
# stays flat whatever the input's size. (Its tests and the conformance suite
# run in the main suite and, under ASan+UBSan and TSan, in sanitizers.sh.)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh time
mkdir -p build
quiet_log=build/ci-cli-step.log
# Runs a step silently, showing its output only when it fails.
quiet() { "$@" >"$quiet_log" 2>&1 || { cat "$quiet_log"; return 1; }; }

# 64 MiB of IMA ADPCM stereo (2048-byte blocks) after a streaming writer's
# header: sizes 0xFFFFFFFF, no fact chunk. Decoded from a pipe to a pipe,
# 256 MiB of PCM must pass through a process whose peak memory stays small.
release=build/ci-cli-release
quiet cmake --preset release -B "$release"
quiet cmake --build "$release" --target adpcmdec
header='RIFF\xff\xff\xff\xffWAVEfmt \x14\x00\x00\x00\x11\x00\x02\x00\x44\xac\x00\x00\x00\x00\x00\x00\x00\x08\x04\x00\x02\x00\xf9\x07data\xff\xff\xff\xff'
report=$(mktemp)
trap 'rm -f "$report"' EXIT
bytes=$({ printf "$header"; head -c $((64 << 20)) /dev/zero | tr '\0' '\167'; } |
  /usr/bin/time -f '%M' -o "$report" "$release/tools/adpcmdec/adpcmdec" - - 2>/dev/null | wc -c)
peak_kib=$(tail -n 1 "$report")
expected=$((44 + (64 << 20) / 2048 * 2041 * 4))
echo "cli: 64 MiB streamed: $bytes bytes of WAVE out (expected $expected), peak memory ${peak_kib} KiB"
[ "$bytes" -eq "$expected" ] || { echo "cli: wrong output size"; exit 1; }
[ "$peak_kib" -lt 16384 ] || { echo "cli: peak memory above 16 MiB"; exit 1; }
echo "cli: ok"
