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
#     with the library static and once shared.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh clang python3 binutils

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
if [ -f dist/adpcmdec_wav.cpp ]; then
  for cxx in g++ clang++; do
    quiet "$cxx" -std=c++20 -O2 "${warnings[@]}" -c dist/adpcmdec_wav.cpp -o "$work/wav-$cxx.o"
  done
  pass "WAVE reader drop compiles with g++ and clang++"
fi

for mode in add_subdirectory FetchContent; do
  shared=OFF; [ "$mode" = FetchContent ] && shared=ON
  echo "--- $mode from a parent project (parent's BUILD_SHARED_LIBS=$shared)"
  build="build/vendoring-$mode"
  rm -rf "$build"
  quiet cmake -S tests/vendoring -B "$build" -G Ninja -DADPCMDEC_VORN_SOURCE="$PWD" -DVENDOR_MODE="$mode" \
    -DBUILD_SHARED_LIBS=$shared
  sed -n 's/^-- \(vendored through .*\)/  \1/p' "$work/log"
  pass "the parent's flags unchanged, no tool, tests, fuzzers or benchmark, target adpcmdec_vorn::adpcmdec_vorn"
  quiet cmake --build "$build"
  quiet ctest --test-dir "$build" --output-on-failure
  grep -q "100% tests passed, 0 tests failed out of 2" "$work/log" || { cat "$work/log"; fail "$mode consumers"; }
  pass "C and C++ consumers built by the parent decode"
done
echo "vendoring: all checks passed"
