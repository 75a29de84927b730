#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the throughput benchmark with both peers and runs it briefly on short
# streams, so that it keeps building and its checks keep passing: the peers
# must agree with our samples where they are bit-exact, the WAVE reader with
# the host loop, and the ratio and reader lines must appear. Speed is not
# judged here.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh bench
build=build/ci-bench
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"
log="$build/bench.log"
"$build/bench/adpcmdec_bench" --seconds=2 --benchmark_min_time=0.01 --benchmark_color=false | tee "$log"
echo "--- checks"
fail=0
for kind in ms_mono ms_stereo ms_st512 ima_mono ima_stereo ima_st2048; do
  for buffer in host_4KiB host_64KiB; do
    line=$(grep -E "^ratio $kind +$buffer " "$log" || true)
    if [[ "$line" == *libavcodec*libsndfile* ]]; then
      echo "ok: ratio line for $kind $buffer against both peers"
    else
      echo "FAIL: no ratio line for $kind $buffer against both peers"
      fail=1
    fi
  done
done
for peer in libsndfile libavcodec; do
  n=$(grep -cE "^check $peer .*: equal" "$log" || true)
  echo "$peer agreed with our samples on $n streams"
  [ "$n" -ge 2 ] || { echo "FAIL: expected agreement on at least 2 streams from $peer"; fail=1; }
done
# The WAVE reader's samples were checked against the host loop before the
# runs (the benchmark stops on a mismatch); its cost lines must appear.
for kind in ms_mono ms_stereo ima_mono ima_stereo; do
  if grep -qE "^reader $kind .*memory_4096.*callbacks_4096" "$log"; then
    echo "ok: WAVE reader line for $kind"
  else
    echo "FAIL: no WAVE reader line for $kind"
    fail=1
  fi
done
exit $fail
