#!/usr/bin/env bash
# adpcmdec under AddressSanitizer and UndefinedBehaviorSanitizer: its own
# tests and the conformance suite against sox and ffmpeg; then a long stream
# through pipes, to check that memory stays flat whatever the input's size.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh time
mkdir -p build
quiet_log=build/ci-cli-step.log
# Runs a step silently, showing its output only when it fails.
quiet() { "$@" >"$quiet_log" 2>&1 || { cat "$quiet_log"; return 1; }; }

build=build/ci-cli-sanitize
echo "cli: building adpcmdec and its tests with ASan and UBSan"
quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DADPCMDEC_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all"
quiet cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" \
  --target adpcmdec adpcmdec_cli_tests adpcmdec_peer_conformance adpcmdec_hand_fixtures
echo "cli: tool tests and conformance (sox and ffmpeg encoders, sox as reference decoder)"
log="$build/ctest.log"
if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L '^(cli|conformance)$' >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
grep -E 'tests passed|sec\*proc' "$log"

# 64 MiB of IMA ADPCM stereo (2048-byte blocks) after a streaming writer's
# header: sizes 0xFFFFFFFF, no fact chunk. Decoded from a pipe to a pipe,
# 256 MiB of PCM must pass through a process whose peak memory stays small.
release=build/ci-cli-release
quiet cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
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
