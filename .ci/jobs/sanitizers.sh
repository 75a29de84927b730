#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The test suite built with clang twice more: under AddressSanitizer with
# UndefinedBehaviorSanitizer (every finding aborts) all of it but the
# conformance suites (whose time is sox's and ffmpeg's: the tool's own paths
# are the tool tests', the decoder's and reader's the fuzzers'), and under
# ThreadSanitizer the tests whose code runs on several threads:
# adpcmdec's batch mode (the tool's tests run the sanitized tool), decoders
# and readers on many threads at once, and the descriptor input's reads
# interrupted by another thread's signals. The rest runs on one thread,
# where ThreadSanitizer has nothing to see. Each build has its own directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh test clang libclang-rt-14-dev

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

run() {
  local dir=$1 sanitize=$2
  echo "--- ${dir}: test suite with -fsanitize=${sanitize}, less the conformance suites"
  cmake --preset "${dir#build/}" >/dev/null
  cmake --build "${dir}" -j "${jobs}"
  ctest --test-dir "${dir}" --output-on-failure -j "${jobs}" -LE conformance
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run build/asan address,undefined

echo "--- build/tsan: the tests that run on several threads, with -fsanitize=thread"
cmake --preset tsan >/dev/null
cmake --build build/tsan -j "${jobs}" --target adpcmdec adpcmdec_cli_tests adpcmdec_robustness_tests \
  adpcmdec_hosting_tests adpcmdec_wav_tests
threaded() {  # test program, GoogleTest filter
  local log
  log=$(mktemp)
  # (a whole program's run, with the timeout CTest gives one under an emulator)
  timeout 1200 "build/tsan/tests/$1" --gtest_filter="$2" >"$log" 2>&1 || { cat "$log"; echo "FAIL: TSan: $1"; exit 1; }
  echo "  $1 ($2): $(grep -E '^\[  PASSED  \]' "$log")"
  rm -f "$log"
}
threaded cli/adpcmdec_cli_tests '*'
threaded robustness/adpcmdec_robustness_tests 'Concurrency.*'
threaded hosting/adpcmdec_hosting_tests '*'
threaded wavreader/adpcmdec_wav_tests '*OnManyThreads*'
echo "sanitizers: the ASan+UBSan suite and the TSan tests passed"
