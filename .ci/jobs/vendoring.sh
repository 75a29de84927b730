#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Vendoring: the three ways a host takes the library in as source.
#  1. The single-file drop: dist/ must be what scripts/amalgamate.py writes
#     from the tree; the drop compiles with g++ and clang++ with the
#     project's warnings as errors, the packaging consumers link against it
#     and run, and built with -fvisibility=hidden it exports only the five
#     functions.
#  2. add_subdirectory and 3. FetchContent(SOURCE_DIR) from a parent project
#     (tests/vendoring/) that fails when the library changes its flags or
#     builds anything beyond the library; its consumers build and run, once
#     with the library static and once shared; the WAVE reader library and
#     its drop likewise, with its consumers reading the bundled samples.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh clang python3 binutils g++-arm-linux-gnueabihf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL: $*"; exit 1; }; }
pass() { echo "  ok: $*"; }

echo "--- single-file drop"
python3 scripts/amalgamate.py --check || fail "dist/ is stale: run scripts/amalgamate.py and commit dist/"
warnings=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)
for cxx in g++ clang++; do
  cc=gcc; [ "$cxx" = clang++ ] && cc=clang
  obj="$work/drop-$cxx.o"
  quiet "$cxx" -std=c++20 -O2 "${warnings[@]}" -c dist/adpcmdec_vorn.cpp -o "$obj"
  quiet "$cc" -std=c99 -O2 -Wall -Wextra -pedantic -Werror -Idist -c tests/packaging/c_consumer.c -o "$work/c.o"
  quiet "$cxx" "$work/c.o" "$obj" -o "$work/c_consumer"
  quiet "$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -Idist tests/packaging/cxx_consumer/cxx_consumer.cpp "$obj" \
    -o "$work/cxx_consumer"
  "$work/c_consumer" >/dev/null || fail "C consumer on the $cxx-built drop"
  "$work/cxx_consumer" >/dev/null || fail "C++ consumer on the $cxx-built drop"
  pass "$cxx: drop compiles with warnings as errors; C and C++ consumers link it and decode"

  quiet "$cxx" -std=c++20 -O2 -fPIC -fvisibility=hidden -c dist/adpcmdec_vorn.cpp -o "$work/hidden.o"
  visible=$(readelf -sW "$work/hidden.o" |
    awk '($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" && $7 != "UND" { print $8 }' | sort | tr '\n' ' ')
  [ "$visible" = "ADPCM_Decode ADPCM_FlushDecoder ADPCM_GetDecBufferSize ADPCM_GetDecVersion ADPCM_InitDecoder " ] ||
    fail "$cxx -fvisibility=hidden object leaves visible: $visible"
  quiet "$cxx" -shared "$work/hidden.o" -o "$work/libdrop.so"
  quiet cmake -DNM=nm -DLIB="$work/libdrop.so" -P tests/check_exports.cmake
  pass "$cxx: with -fvisibility=hidden the object and a shared library made of it export only the five functions"
done
for cxx in g++ clang++; do
  cc=gcc; [ "$cxx" = clang++ ] && cc=clang
  quiet "$cxx" -std=c++20 -O2 "${warnings[@]}" -c dist/adpcmdec_wav.cpp -o "$work/wav-$cxx.o"
  quiet "$cxx" -std=c++20 -O2 -c dist/adpcmdec_vorn.cpp -o "$work/vorn-$cxx.o"
  quiet "$cc" -std=c99 -O2 -Wall -Wextra -pedantic -Werror -Idist -c tests/packaging/wav_c_consumer.c -o "$work/wc.o"
  quiet "$cxx" "$work/wc.o" "$work/wav-$cxx.o" "$work/vorn-$cxx.o" -o "$work/wav_c_consumer"
  quiet "$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -Idist tests/packaging/wav_cxx_consumer/wav_cxx_consumer.cpp \
    "$work/wav-$cxx.o" "$work/vorn-$cxx.o" -o "$work/wav_cxx_consumer"
  "$work/wav_c_consumer" samples/*.wav >/dev/null || fail "WAVE reader C consumer on the $cxx-built drops"
  "$work/wav_cxx_consumer" samples/*.wav >/dev/null || fail "WAVE reader C++ consumer on the $cxx-built drops"
  pass "$cxx: WAVE reader drop compiles with warnings as errors; its consumers read the samples through both drops"
done

# Debian's armhf baseline has no NEON: the drop asks the processor at set-up
# and compiles only its NEON back-end for NEON. Any NEON instruction outside
# that back-end's functions would stop the portable code on a processor
# without NEON.
quiet arm-linux-gnueabihf-g++ -std=c++20 -O2 "${warnings[@]}" -c dist/adpcmdec_vorn.cpp -o "$work/drop-armhf.o"
outside=$(arm-linux-gnueabihf-objdump -d --no-show-raw-insn "$work/drop-armhf.o" | c++filt |
  awk '/^[0-9a-f]+ <.*>:$/ { fn = $0 } /\tv(ld[1-4]|st[1-4]|[a-z]+\.[isup](8|16|32|64))/ && fn !~ /neon::|laneGroups</ { print fn }' |
  sort -u)
[ -z "$outside" ] || fail "the armhf drop has NEON instructions outside the NEON back-end: $outside"
pass "built for Debian's armhf, the drop has NEON instructions only in its NEON back-end"

# x86-64: the drop keeps the AVX-512 code (EVEX instructions: ZMM, opmask
# and the upper sixteen vector registers) to the AVX-512 back-end's
# functions, and chooses that back-end at set-up where the processor has it
# (a probe linked with the drop asks through the testing header).
cat >"$work/probe.cpp" <<'CPP'
#include <cstdio>
#include "engine/back_end_testing.h"
int main() { std::puts(adpcmdec_back_ends::detectedBackEndName()); }
CPP
want=other
grep -qw avx512f /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo && grep -qw avx512vl /proc/cpuinfo && want=avx512
for cxx in g++ clang++; do
  outside=$(objdump -d --no-show-raw-insn "$work/vorn-$cxx.o" | c++filt |
    awk '/^[0-9a-f]+ <.*>:$/ { fn = $0 } /%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])/ && fn !~ /avx512::/ { print fn }' |
    sort -u)
  [ -z "$outside" ] || fail "$cxx: the drop has AVX-512 instructions outside the AVX-512 back-end: $outside"
  quiet "$cxx" -std=c++20 -O2 -Iinclude -Isrc "$work/probe.cpp" "$work/vorn-$cxx.o" -o "$work/probe"
  chosen=$("$work/probe")
  if [ "$want" = avx512 ]; then
    [ "$chosen" = avx512 ] || fail "$cxx: on this AVX-512 processor the drop chose $chosen"
  else
    [ "$chosen" != avx512 ] || fail "$cxx: on a processor without AVX-512 the drop chose avx512"
  fi
  pass "$cxx: the drop has AVX-512 instructions only in its AVX-512 back-end, and chose $chosen on this processor"
done

for mode in add_subdirectory FetchContent; do
  shared=OFF; [ "$mode" = FetchContent ] && shared=ON
  echo "--- $mode from a parent project (parent's BUILD_SHARED_LIBS=$shared)"
  build="build/vendoring-$mode"
  rm -rf "$build"
  quiet cmake -S tests/vendoring -B "$build" -G Ninja -DADPCMDEC_VORN_SOURCE="$PWD" -DVENDOR_MODE="$mode" \
    -DBUILD_SHARED_LIBS=$shared
  sed -n 's/^-- \(vendored through .*\)/  \1/p' "$work/log"
  pass "the parent's flags unchanged, no tool, tests, fuzzers or benchmark; adpcmdec_vorn::adpcmdec_vorn and ::adpcmdec_wav"
  quiet cmake --build "$build"
  quiet ctest --test-dir "$build" --output-on-failure
  grep -q "100% tests passed, 0 tests failed out of 4" "$work/log" || { cat "$work/log"; fail "$mode consumers"; }
  pass "C and C++ consumers of both libraries built by the parent decode and read"
done
echo "vendoring: all checks passed"
