#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The microcontroller test: the test program runs on the host, built with
# the host's fast decoder, and on the emulated board, with the same files;
# every result line (all but those starting with '#') must be the same, and
# the board's own checks must pass.
#   compare-with-host.sh HOST_PROGRAM BOARD_PROGRAM.elf [FILE.wav...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=$1 board=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$host" "$@" >"$work/host.txt" || { cat "$work/host.txt"; echo "FAIL: the host's run of the checks"; exit 1; }
status=0
"$here/run-on-mps2.sh" "$board" "$@" >"$work/board.txt" || status=$?
cat "$work/board.txt"
grep -v '^#' "$work/host.txt" >"$work/host-results.txt"
grep -v '^#' "$work/board.txt" >"$work/board-results.txt" || true
if ! diff -u "$work/host-results.txt" "$work/board-results.txt" >"$work/diff.txt"; then
  cat "$work/diff.txt"
  echo "FAIL: the board's results differ from the host's (- host, + board)"
  exit 1
fi
[ "$status" -eq 0 ] || { echo "FAIL: the board's checks (exit status $status)"; exit 1; }
echo "the board decodes $(wc -l <"$work/host-results.txt") streams as the host does"
