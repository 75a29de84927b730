#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions per output sample on the cross targets, counted by the
# project's qemu-user plugin (bench/qemu_insn_count.c, built here): the
# host-loop program (bench/host_loop_passes.cpp) decodes each layout's stream
# once and three times under qemu-user with the plugin, and the difference,
# divided by twice the samples of a pass, is the decoding alone. For each
# target, each layout and each back-end the target has (the one set-up
# chooses, then each narrower one down to the portable code), in calls
# of 16 whole blocks and through a 4 KiB input buffer as a media host feeds
# the decoder.
#
# Usage: bench/qemu-instructions-per-sample.sh [SECONDS] [TARGET...]
#   SECONDS of audio per stream (default 2); TARGETs among aarch64,
#   armhf-neon (32-bit ARM built with -mfpu=neon), armhf, i386, s390x
#   (default: all). MODES="blocks=1 blocks=2 host" picks other call shapes
#   (blocks=N: calls of N whole blocks; host: the 4 KiB buffer). COMPACT=1
#   counts the decoder's compact form (ADPCMDEC_COMPACT=ON) instead.
# Needs sox, ffmpeg, qemu-user, gcc and the cross compilers (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-2}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 armhf-neon armhf i386 s390x)
read -r -a modes <<<"${MODES:-blocks=16 host}"

bash scripts/install-deps.sh sox ffmpeg qemu-user g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu \
  g++-s390x-linux-gnu >/dev/null

jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plugin="$work/libqemu_insn_count.so"
gcc -std=c99 -O2 -Wall -Wextra -Werror -shared -fPIC -fvisibility=hidden -o "$plugin" bench/qemu_insn_count.c

kinds=(ms_mono ms_stereo ms_st512 ima_mono ima_stereo ima_st2048)
configure() {  # build dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DADPCMDEC_BUILD_TOOLS=OFF \
    -DADPCMDEC_BUILD_HOST_LOOP=ON "$@" >"$work/log" 2>&1 && cmake --build "$dir" -j "$jobs" --target adpcmdec_host_loop \
    >>"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
}

# The streams are made once, by the build machine's own build (it runs sox).
configure build/insn-count-host
streams="$work/streams"
mkdir -p "$streams"
for kind in "${kinds[@]}"; do
  build/insn-count-host/bench/adpcmdec_host_loop "$streams" "$kind" "$seconds" 0 host >/dev/null
done

# qemu-user and its sysroot for each target (i386 too: its toolchain file runs
# binaries natively, which the plugin cannot count).
qemu_for() {
  case $1 in
    aarch64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
    armhf | armhf-neon) echo "qemu-arm -L /usr/arm-linux-gnueabihf" ;;
    i386) echo "qemu-i386 -L /usr/i686-linux-gnu" ;;
    s390x) echo "qemu-s390x -L /usr/s390x-linux-gnu" ;;
    *) echo "unknown target $1" >&2; exit 1 ;;
  esac
}

count() {  # qemu command, program arguments...: prints "instructions samples"
  local qemu=$1; shift
  # shellcheck disable=SC2086
  $qemu -plugin "$plugin" -d plugin -D "$work/plugin.log" "$@" >"$work/out"
  local insns samples
  insns=$(sed -n 's/^insns total \([0-9]*\).*/\1/p' "$work/plugin.log")
  samples=$(sed -n 's/^samples //p' "$work/out")
  [ -n "$insns" ] && [ -n "$samples" ] || { echo "no count from $* under $qemu" >&2; cat "$work/plugin.log" >&2; exit 1; }
  echo "$insns $samples"
}

header=$(printf '%-11s %-10s %-9s' target layout back-end)
for mode in "${modes[@]}"; do header+=$(printf ' %13s' "$mode"); done
echo "instructions per output sample (calls of N whole blocks, or a host's 4 KiB input buffer)${COMPACT:+, COMPACT=$COMPACT}"
echo "$header"
for target in "${targets[@]}"; do
  build="build/insn-count-$target"
  form=()
  if [ "${COMPACT:-0}" = 1 ]; then build+="-compact" form=(-DADPCMDEC_COMPACT=ON); fi
  configure "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target.cmake" "${form[@]}"
  qemu=$(qemu_for "$target")
  prog="$build/bench/adpcmdec_host_loop"
  # shellcheck disable=SC2086
  mapfile -t units < <($qemu "$prog" --units)  # one back-end name a line
  for kind in "${kinds[@]}"; do
    for unit in "${units[@]}"; do
      figures=()
      for mode in "${modes[@]}"; do
        read -r one samples < <(count "$qemu" "$prog" "$streams" "$kind" "$seconds" 1 "$mode" "${unit%% *}")
        read -r three _ < <(count "$qemu" "$prog" "$streams" "$kind" "$seconds" 3 "$mode" "${unit%% *}")
        figures+=("$(awk -v a="$one" -v b="$three" -v s="$samples" 'BEGIN { printf "%.2f", (b - a) / (2 * s) }')")
      done
      line=$(printf '%-11s %-10s %-9s' "$target" "$kind" "${unit#* }")
      for f in "${figures[@]}"; do line+=$(printf ' %13s' "$f"); done
      echo "$line"
    done
  done
done
