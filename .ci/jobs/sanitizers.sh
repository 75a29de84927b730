#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite built with clang twice more: under AddressSanitizer
# with UndefinedBehaviorSanitizer (every finding aborts), and under
# ThreadSanitizer. Each build has its own directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh test clang libclang-rt-14-dev

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

run() {
  local dir=$1 sanitize=$2
  echo "--- ${dir}: test suite with -fsanitize=${sanitize}"
  cmake --preset "${dir#build/}" >/dev/null
  cmake --build "${dir}" -j "${jobs}"
  ctest --test-dir "${dir}" --output-on-failure -j "${jobs}"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run build/asan address,undefined
run build/tsan thread
echo "sanitizers: ASan+UBSan and TSan suites passed"
