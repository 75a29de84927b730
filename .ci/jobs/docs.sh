#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The documents' commands, run as a user would: in a fresh clone of this
# tree's HEAD, every command that README.md, python/README.md, js/README.md
# and the manual page tell a reader to run (set-up, build, test, install,
# consume, bench, the page), in one shell, in the order of the table
# .ci/docs-commands.txt, each of which must succeed (and show what the table
# expects). A command that another part of CI already runs as written (the
# test suite, the cross and Windows builds, fuzzing) is checked to be there
# instead of run twice. .ci/doc_commands.py finds the commands in the
# documents; the job fails when the documents and the table differ, naming
# the entry to add, change or remove. Ends with each command's time.
set -euo pipefail
cd "$(dirname "$0")/../.."
# What the documented commands need beyond what they install themselves.
bash scripts/install-deps.sh test bench docs pkgconf clang libclang-rt-14-dev git clang-format

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
CLONE="$work/clone" SCRATCH="$work/scratch" PREFIX="$work/prefix"
export CLONE SCRATCH PREFIX
git clone -q "$PWD" "$CLONE"
echo "docs: fresh clone of $(git -C "$CLONE" log -1 --format='%h %s')"
mkdir -p "$SCRATCH" "$PREFIX/bin" "$work/bin"
cp samples/speech-ima.wav "$SCRATCH/voice.wav"
cp samples/speech-ms-stereo.wav "$SCRATCH/stereo.wav"
sox samples/speech-ima.wav samples/speech-ima.wav samples/speech-ima.wav -e ima-adpcm "$SCRATCH/long.wav"
# Root needs no sudo; the stand-in takes install-deps.sh's lock, since apt
# refuses to run twice at once and other CI jobs may be installing.
if [ "$(id -u)" -eq 0 ] && ! command -v sudo >/dev/null 2>&1; then
  printf '#!/bin/sh\nexec flock "${TMPDIR:-/tmp}/adpcmdec-install-deps.lock" "$@"\n' >"$work/bin/sudo"
  chmod +x "$work/bin/sudo"
fi
export PATH="$PREFIX/bin:$work/bin:$PATH"
logs="$work/logs"
mkdir -p "$logs"
times=()
n=0
step() {  # label, command, expected output
  local label=$1 command=$2 expect=$3 rc=0 t0 t1
  n=$((n + 1))
  t0=$(date +%s.%N)
  set +e
  eval "$command" >"$logs/$n.log" 2>&1 </dev/null
  rc=$?
  set -e
  t1=$(date +%s.%N)
  local secs
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
  if [ "$rc" -ne 0 ]; then
    tail -n 80 "$logs/$n.log"
    echo "FAIL (exit $rc after $secs s): $label"
    [ "$command" = "${label#*: }" ] || echo "  ran: $command"
    exit 1
  fi
  local pattern
  while IFS= read -r pattern; do
    [ -z "$pattern" ] || grep -Eq -- "$pattern" "$logs/$n.log" && continue
    tail -n 40 "$logs/$n.log"
    echo "FAIL: $label: its output has no line matching: $pattern"
    exit 1
  done <<<"$expect"
  local adapted=""
  [ "$command" = "${label#*: }" ] || [ "${label%%:*}" = job ] || adapted="  (run as the table adapts it)"
  times+=("$(printf '%7s s  %s%s' "$secs" "$label" "$adapted")")
  echo "ok ($secs s): $label"
  [ "$command" = "${label#*: }" ] || echo "    ran: $command"
  tail -n 2 "$logs/$n.log" | cut -c1-160 | sed 's/^/    | /'
}
skipped() { times+=("$(printf '%7s    %s (%s)' "-" "$1" "$2")"); echo "skipped: $1 ($2)"; }
# A command another part of CI runs as written (label, file, grep mode and
# pattern, why): that file must be one CI runs, and must have it.
run_by() {
  local label=$1 file=$2 mode=$3 pattern=$4 why=$5
  case "$file" in
    .ci/jobs/*.sh) ;;
    .ci/run) ;;
    *) grep -qE "bash $file|^suite=$file\$" .ci/run || { echo "FAIL: $label: $file is not run by .ci/run"; exit 1; } ;;
  esac
  grep -q "$mode" -- "$pattern" "$file" || { echo "FAIL: $label: $file does not run it (no line matching: $pattern)"; exit 1; }
  times+=("$(printf '%7s    %s (run by %s: %s)' "-" "$label" "$file" "$why")")
  echo "run by $file: $label"
}

python3 "$CLONE/.ci/doc_commands.py" --plan "$CLONE/.ci/docs-commands.txt" "$CLONE" >"$work/plan.sh"
start=$(date +%s)
cd "$CLONE"
# shellcheck disable=SC1091
source "$work/plan.sh"
echo "--- the documents' commands and their times"
printf '%s\n' "${times[@]}"
echo "docs: all $n steps passed in $(( $(date +%s) - start )) s"
