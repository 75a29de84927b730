#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions that ADPCM_Decode runs per output sample, under
# valgrind's callgrind, for each layout decoded in calls of 16 whole blocks.
# Usage: bench/instructions-per-sample.sh BENCH_BINARY [SECONDS] [--portable | --back-end=NAME]
# KINDS="ima_mono ms_stereo" limits the streams.
set -euo pipefail
bench=$(realpath "${1:?usage: bench/instructions-per-sample.sh BENCH_BINARY [SECONDS] [--portable | --back-end=NAME]}")
bash "$(dirname "$0")/../scripts/install-deps.sh" valgrind
seconds=${2:-10}
extra=${3:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for kind in ${KINDS:-ms_mono ms_stereo ms_st512 ima_mono ima_stereo ima_st2048}; do
  "$bench" --seconds="$seconds" --whole-blocks="$kind" >/dev/null  # makes the stream outside valgrind
  samples=$(valgrind --tool=callgrind --callgrind-out-file="$out/$kind.cg" --toggle-collect=ADPCM_Decode \
              "$bench" --seconds="$seconds" --whole-blocks="$kind" $extra 2>/dev/null | sed -n 's/^samples //p')
  instructions=$(callgrind_annotate "$out/$kind.cg" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
  awk -v k="$kind" -v i="$instructions" -v s="$samples" \
    'BEGIN { printf "instructions per sample %-10s %6.2f  (%d instructions, %d samples)\n", k, i / s, i, s }'
done
