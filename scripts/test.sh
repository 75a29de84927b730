#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything with warnings as errors and runs the whole test suite.
# CTest counts the pytest suite and the node and browser test files as one
# test each, so after its run the runners' own summary lines are shown, read
# from CTest's log, and then CTest's summary once more, to close the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
cmake --preset test >/dev/null
cmake --build build/test -j "$jobs"
cmake -DCTEST=ctest -DBUILD=build/test -P tests/check_timeouts.cmake
log=build/test/ctest-output.log
status=0
# The README's own commands for this preset, with at most as many tests at
# once as this machine has cores.
ctest --preset test -j "$jobs" 2>&1 | tee "$log" || status=$?

echo "--- the test runners inside CTest tests, by their own summaries"
awk '
  / Testing: / { name = $NF }
  name ~ /^(python_package|js_node_tests|js_page_in_chromium)$/ &&
    (/^=* *[0-9]+ (passed|failed|skipped|error)/ || /^(# |ℹ )(tests|pass|fail|skipped) [0-9]+$/) { print name ": " $0 }
' build/test/Testing/Temporary/LastTest.log
echo "--- ctest"
grep -E '^[0-9]+% tests passed|^Total Test time' "$log" || true
exit "$status"
