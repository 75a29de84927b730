#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's programs (examples/): each is built against an installed
# prefix through pkg-config, C ones as strict C99 (-std=c99 -pedantic, all
# warnings as errors) with gcc and clang, C++ ones with the project's flags;
# each runs on the bundled samples and its output is compared with what
# adpcmdec writes; and README.md must show each file as it is.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh build clang pkgconf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL: $*"; exit 1; }; }
pass() { echo "  ok: $*"; }

python3 scripts/readme-examples.py

build=build/ci-examples
prefix="$work/prefix"
quiet cmake --preset release -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix"
quiet cmake --build "$build"
quiet cmake --install "$build"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" LD_LIBRARY_PATH="$prefix/lib"
tool="$prefix/bin/adpcmdec"
flags=$(pkg-config --cflags --libs adpcmdec_wav adpcmdec_vorn)

# What each program must write for a sample ($1) into $2, compared with
# adpcmdec's output; a new example needs its check here.
check_decode_data() {  # every whole block: adpcmdec's samples, then the last block's padding
  "$tool" --raw "$1" "$work/want.raw" 2>/dev/null
  local blocks per channels
  read -r blocks per channels < <("$tool" --info --json "$1" |
    sed 's/.*"channels":\([0-9]*\).*"samples_per_block":\([0-9]*\).*"blocks":\([0-9]*\).*/\3 \2 \1/')
  [ "$(stat -c %s "$2")" -eq $((blocks * per * channels * 2)) ] || return 1
  cmp -s -n "$(stat -c %s "$work/want.raw")" "$2" "$work/want.raw"
}
check_read_wav() {  # from 1.5 s on, as adpcmdec --start 1.5
  "$tool" --raw --start 1.5 "$1" "$work/want.raw" 2>/dev/null
  cmp -s "$2" "$work/want.raw"
}

for src in examples/*.c examples/*.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "${src%.*}")
  declare -F "check_$name" >/dev/null || fail "$src has no output check in .ci/jobs/examples.sh"
  for compiler in gcc clang; do
    exe="$work/$name-$compiler"
    case $src in
      *.c) # shellcheck disable=SC2086
        quiet "$compiler" -std=c99 -pedantic -Wall -Wextra -Werror "$src" -o "$exe" $flags ;;
      *) cxx=g++; [ "$compiler" = clang ] && cxx=clang++
        # shellcheck disable=SC2086
        quiet "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror "$src" \
          -o "$exe" $flags ;;
    esac
    for s in samples/*.wav; do
      "$exe" "$s" >"$work/out.raw" 2>"$work/err" || { cat "$work/err"; fail "$src ($compiler) on $s"; }
      "check_$name" "$s" "$work/out.raw" || fail "$src ($compiler) on $s: output differs from adpcmdec's"
    done
  done
  pass "$src: strict build with gcc and clang; its output on $(echo samples/*.wav | wc -w) samples matches adpcmdec"
done
echo "examples: all checks passed"
