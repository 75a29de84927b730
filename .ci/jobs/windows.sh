#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Windows: cross-builds the mingw64 preset whole with MinGW-w64
# (cmake/toolchains/mingw64.cmake): adpcmdec_vorn.dll with its import library,
# adpcmdec.exe and the tests registered there; checks that the DLL exports
# exactly the five functions and needs no MinGW runtime DLL, runs plain ctest
# under wine (the unit, differential, robustness, WAVE reader and hosting tests, the
# AVX2 code included where the processor has it), checks that adpcmdec.exe writes the
# same files as the Linux build (paths with backslashes, binary standard
# input and output, pipes), and runs the tool's behaviour tests and
# hand-made fixtures against adpcmdec.exe under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libgtest-dev libgmock-dev sox

jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
work=$(mktemp -d)
# A throwaway wine prefix; its server is stopped before the folder goes.
export WINEPREFIX="$work/wine" WINEDEBUG=-all
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL: $*"; exit 1; }; }
pass() { echo "  ok: $*"; }
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f s", b - a }'; }

build=build/cross-mingw64
# The first start sets the prefix up (test discovery in the build runs the
# test programs under wine too). One server serves the whole job: by default
# it stops a moment after its last program ends, and a program starting just
# then fails ("wine client error").
t0=$(seconds)
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" cmd.exe /c exit >/dev/null 2>&1 || fail "wine does not start"
echo "--- wine prefix made in $(elapsed "$t0")"
echo "--- MinGW-w64 build"
t0=$(seconds)
# The whole preset, as the README builds it: a Windows build registers only
# the tests that run there.
quiet cmake --preset mingw64
quiet cmake --build "$build" -j "$jobs"
cmake -DCTEST=ctest -DBUILD="$build" -P tests/check_timeouts.cmake | sed 's/^-- /  /'
echo "  built whole in $(elapsed "$t0") (with warnings as errors)"
dll="$build/bin/adpcmdec_vorn.dll"
[ -f "$dll" ] || fail "no adpcmdec_vorn.dll"
[ -f "$build/src/libadpcmdec_vorn.dll.a" ] || fail "no import library libadpcmdec_vorn.dll.a"
quiet cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DLIB="$dll" -P tests/check_exports.cmake
pass "adpcmdec_vorn.dll and libadpcmdec_vorn.dll.a; the DLL exports exactly the five functions (objdump -p)"
quiet cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DLIB="$build/bin/adpcmdec_wav.dll" -DLIBRARY=wav \
  -P tests/check_exports.cmake
pass "adpcmdec_wav.dll exports exactly the WAVE reader's functions"
needs=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
[ "$needs" = "KERNEL32.dll msvcrt.dll " ] || fail "adpcmdec_vorn.dll needs $needs"
pass "the DLL needs only $needs"

echo "--- tests under wine: plain ctest in the build"
t0=$(seconds)
# CTest runs each test program under wine (the toolchain's emulator), each
# with its timeout; the suites' GoogleTest summaries are read from its log.
ctest --test-dir "$build" --output-on-failure -j "$jobs" >"$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; fail "ctest"; }
sed -n 's/^\(100% tests passed.*\)/  ctest: \1/p' "$work/ctest.log"
for suite in adpcmdec_unit_tests adpcmdec_differential_tests adpcmdec_robustness_tests adpcmdec_wav_tests \
  adpcmdec_hosting_tests; do
  awk -v t="$suite" '$0 ~ "Testing: " t "$" { on = 1 } on { print } on && /<end of output>/ { exit }' \
    "$build/Testing/Temporary/LastTest.log" | tr -d '\r' >"$work/$suite.log"
  passed=$(sed -n 's/.*\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$work/$suite.log")
  skipped=$(sed -n 's/.*\[  SKIPPED \] \([0-9]*\) tests\?,.*/\1/p' "$work/$suite.log")
  [ -n "$passed" ] && [ "$passed" -gt 0 ] || { cat "$work/$suite.log"; fail "no $suite ran"; }
  pass "$suite: $passed passed${skipped:+, $skipped skipped}"
done
grep -q "c_header_compiles_and_links .*Passed" "$work/ctest.log" &&
  grep -q "wav_c_header_compiles_and_links .*Passed" "$work/ctest.log" || fail "the C99 hosts did not run"
pass "C99 hosts link the DLLs and run"
if grep -qw avx2 /proc/cpuinfo; then
  # The differential cases name the back-ends that set-up found usable.
  grep -q '_on_avx2' "$work/adpcmdec_differential_tests.log" || fail "set-up found no usable AVX2 under wine"
  pass "set-up found AVX2 usable under wine (CPUID and XGETBV), and the AVX2 code matched the reference walker"
fi
echo "  library tests under wine took $(elapsed "$t0")"
echo "--- single-file drop compiled into a Windows program (ADPCMDEC_VORN_STATIC)"
quiet x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow \
  -Werror -DADPCMDEC_VORN_STATIC -c dist/adpcmdec_vorn.cpp -o "$work/drop.o"
quiet x86_64-w64-mingw32-gcc-posix -std=c99 -O2 -Wall -Wextra -pedantic -Werror -DADPCMDEC_VORN_STATIC -Idist \
  -c tests/packaging/c_consumer.c -o "$work/c_consumer.o"
quiet x86_64-w64-mingw32-g++-posix -static "$work/c_consumer.o" "$work/drop.o" -o "$work/c_consumer.exe"
quiet "$wine" "$work/c_consumer.exe"
pass "the C consumer linked with the drop decodes under wine"
echo "--- adpcmdec.exe against the Linux build"
# The Linux build that runs the tool's tests, with adpcmdec.exe under wine
# as the program they test; its own adpcmdec is the reference.
exe="$PWD/$build/bin/adpcmdec.exe"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$exe" >"$work/adpcmdec-wine"
chmod +x "$work/adpcmdec-wine"
host=build/windows-host
t0=$(seconds)
quiet cmake --preset test -B "$host" -DADPCMDEC_TOOL_UNDER_TEST="$work/adpcmdec-wine" -DADPCMDEC_TOOL_IS_WINDOWS=ON
quiet cmake --build "$host" -j "$jobs" --target adpcmdec adpcmdec_cli_tests adpcmdec_hand_fixtures
echo "  Linux build of adpcmdec and its tests in $(elapsed "$t0")"
linux="$host/tools/adpcmdec/adpcmdec"
t0=$(seconds)
for s in samples/*.wav; do
  name=$(basename "$s" .wav)
  "$linux" "$s" "$work/$name.linux.wav" 2>/dev/null
  # From a pipe the length is not known before the end: the streaming header.
  cat "$s" | "$linux" - - 2>/dev/null | cat >"$work/$name.linux.pipe.wav"
  "$linux" --raw "$s" "$work/$name.linux.raw" 2>/dev/null
  winpath=$(printf 'Z:%s' "$PWD/$s" | tr / '\\')
  # Relative and absolute paths with backslashes.
  quiet "$wine" "$exe" "$(printf '%s' "$s" | tr / '\\')" "$(printf '%s' "$work/$name.rel.wav" | sed 's|^/|Z:/|' | tr / '\\')"
  quiet "$wine" "$exe" "$winpath" "Z:$(printf '%s' "$work/$name.abs.wav" | tr / '\\')"
  # Standard input and output: redirected files, and pipes both ways.
  "$wine" "$exe" - - <"$s" >"$work/$name.redirect.wav" 2>/dev/null || fail "adpcmdec.exe - - on $s"
  cat "$s" | "$wine" "$exe" - - 2>/dev/null | cat >"$work/$name.pipe.wav" || fail "adpcmdec.exe in a pipe on $s"
  cat "$s" | "$wine" "$exe" --raw - - 2>/dev/null | cat >"$work/$name.pipe.raw" || fail "adpcmdec.exe --raw in a pipe"
  for kind in rel abs redirect; do
    cmp -s "$work/$name.$kind.wav" "$work/$name.linux.wav" || fail "adpcmdec.exe ($kind) differs from Linux on $s"
  done
  cmp -s "$work/$name.pipe.wav" "$work/$name.linux.pipe.wav" || fail "adpcmdec.exe (pipe) differs from Linux on $s"
  cmp -s "$work/$name.pipe.raw" "$work/$name.linux.raw" || fail "adpcmdec.exe --raw differs from Linux on $s"
  pass "$name: identical to Linux through backslash paths (relative, absolute), redirected stdio, pipes, --raw"
done

echo "--- the tool's tests against adpcmdec.exe under wine"
for suite in tests/cli/adpcmdec_cli_tests tests/conformance/adpcmdec_hand_fixtures; do
  log="$work/$(basename "$suite").log"
  if ! "$host/$suite" >"$log" 2>&1; then
    # Now and then a program under wine exits 1 with no output before it runs
    # (seen about once in a few thousand starts on a loaded machine). The
    # cases that failed run once more; a fault of the tool fails again.
    failed=$(sed -n 's/^\[  FAILED  \] \([^ ]*\) ([0-9]* ms)$/\1/p' "$log" | tr '\n' ':')
    [ -n "$failed" ] || { cat "$log"; fail "$(basename "$suite") against adpcmdec.exe"; }
    echo "  note: $failed failed under wine; running them once more"
    "$host/$suite" --gtest_filter="$failed" >"$log.again" 2>&1 || { cat "$log" "$log.again"; fail "$failed"; }
    # (head may close the pipe before sed ends: that is no failure)
    sed -n '/Failure$/,/^\[  FAILED/p' "$log" | head -20 || true
  fi
  passed=$(sed -n 's/.*\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log")
  [ -n "$passed" ] && [ "$passed" -gt 0 ] || { cat "$log"; fail "no $(basename "$suite") ran"; }
  pass "$(basename "$suite"): $passed passed"
  # Each skipped case with the reason it gave (the line before its result).
  awk '/^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print "  skipped: " $4 ": " prev } { prev = $0 }' "$log"
done
echo "  tool checks under wine took $(elapsed "$t0")"
echo "windows: all checks passed"
