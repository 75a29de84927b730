#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the output of a brief adpcmdec_bench run (the docs job runs it on
# short streams), so that the benchmark keeps building and its checks keep
# passing: the peers must agree with our samples where they are bit-exact,
# the WAVE reader with the host loop, and the ratio and reader lines must
# appear. Speed is not judged here.
#   .ci/check-bench-log.sh LOG
set -euo pipefail
log=${1:?usage: .ci/check-bench-log.sh LOG}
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
