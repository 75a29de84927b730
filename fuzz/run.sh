#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (clang, ASan+UBSan) in build/fuzz and runs each one
# for SECONDS (default 600) from its committed seed corpus, with WORKERS
# processes (default 1). New inputs collect in build/fuzz/corpus/, findings
# in build/fuzz/findings/. Exits non-zero on the first finding.
#   bash fuzz/run.sh            # ten minutes per target
#   bash fuzz/run.sh 3600 4     # an hour each on four cores
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
workers=${2:-1}

bash scripts/install-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j 6

mkdir -p build/fuzz/findings
status=0
for target in decode wav_reader; do
  seeds=fuzz/corpus/${target%_reader}
  work=build/fuzz/corpus/${target}
  log=build/fuzz/${target}.log
  mkdir -p "$work"
  parallel=()
  [ "$workers" -gt 1 ] && parallel=(-fork="$workers" -ignore_crashes=0)
  echo "--- fuzzing ${target} for ${seconds} s from ${seeds}"
  if build/fuzz/fuzz/adpcmdec_${target}_fuzzer "${parallel[@]}" -max_total_time="$seconds" -max_len=8192 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="build/fuzz/findings/${target}-" \
      "$work" "$seeds" >"$log" 2>&1; then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1 || true)
    # Fork mode prints no final stats; its progress lines start with the count.
    [ -n "$runs" ] || runs=$(grep -Eo '^#[0-9]+' "$log" | tr -d '#' | tail -1 || true)
    echo "${target}: ${runs:-?} executions, no findings ($(find "$work" -type f | wc -l) inputs in the corpus)"
  else
    echo "${target}: FINDING (log ${log}, inputs in build/fuzz/findings/)"
    tail -n 60 "$log"
    status=1
  fi
done
exit "$status"
