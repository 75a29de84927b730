#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Microcontrollers: the cortex-m4 preset (both libraries at -Os in their
# compact form, arm-none-eabi) built whole with warnings as errors, and
# plain `ctest` in it, as a user would: the test program decodes a table of
# streams and the bundled samples on qemu-system-arm's mps2-an386 board
# (a Cortex-M4) exactly as the host's build of it does, through the
# smallest reader and the default one, and the code size of each library
# as a firmware links it stays within its limit (printed here). Then the
# compact form on x86-64: the unit, differential (every back-end against
# the reference walker), robustness and WAVE reader suites and the test
# program's own checks, in a native build with ADPCMDEC_COMPACT=ON.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh mcu libgtest-dev sox ffmpeg sndfile-programs

jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL: $*"; exit 1; }; }

echo "--- cortex-m4"
build=build/cross-cortex-m4
quiet cmake --preset cortex-m4
quiet cmake --build "$build" -j "$jobs"
cmake -DCTEST=ctest -DBUILD="$build" -P tests/check_timeouts.cmake | sed 's/^-- /  /'
ctest --test-dir "$build" --output-on-failure -V >"$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; fail "cortex-m4: ctest"; }
# The board's results and the size report, as the tests printed them.
sed -n 's/^[0-9]*: \(.* frames=.*\|# .*\|the board .*\|adpcmdec_.*: [0-9]* bytes linked.*\|  *[0-9]*  .*\.obj\)$/  \1/p' "$work/ctest.log"
grep -q 'the board decodes' "$work/ctest.log" || fail "cortex-m4: the board's run did not report"
sed -n 's/^\(100% tests passed.*\)/  ctest: \1/p' "$work/ctest.log"
echo "  arm-none-eabi-size of the test program and the size probe:"
arm-none-eabi-size "$build"/tests/mcu/*.elf | sed 's/^/    /'

echo "--- x86_64, compact"
build=build/compact
quiet cmake --preset test -B "$build" -DADPCMDEC_COMPACT=ON
suites=(adpcmdec_unit_tests adpcmdec_differential_tests adpcmdec_robustness_tests adpcmdec_wav_tests)
quiet cmake --build "$build" -j "$jobs" --target "${suites[@]}" adpcmdec_mcu_checks
for suite in "${suites[@]}"; do
  program=$(find "$build/tests" -name "$suite" -type f -perm -u+x | head -1)
  timeout 600 "$program" --gtest_brief=1 >"$work/suite.log" 2>&1 || { cat "$work/suite.log"; fail "compact: $suite"; }
  echo "  $suite: $(sed -n 's/.*\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$work/suite.log") passed"
done
# Every back-end of this machine was compared with the reference walker.
"$build/tests/differential/adpcmdec_differential_tests" --gtest_list_tests | sed -n 's/.*_on_\([a-z0-9_]*\).*/\1/p' |
  sort -u | tr '\n' ' ' | sed 's/^/  back-ends compared with the reference walker: /; s/ $/\n/'
timeout 300 "$build/tests/mcu/adpcmdec_mcu_checks" samples/speech-ima.wav samples/speech-ms-stereo.wav >"$work/checks.log" ||
  { cat "$work/checks.log"; fail "compact: the test program's checks"; }
echo "  adpcmdec_mcu_checks: $(tail -1 "$work/checks.log" | sed 's/^# //')"
echo "microcontroller: all checks passed"
