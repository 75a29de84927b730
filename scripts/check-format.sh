#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a tracked C or C++ file differs from what clang-format makes of
# it with the project's .clang-format; names each such file and shows the
# difference. The generated drops in dist/ are left as the amalgamator writes
# them. `scripts/check-format.sh --fix` formats the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cc' '*.cpp' '*.hpp' ':!:dist/*')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! "$format" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - >/dev/null; then
    "$format" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - | head -40 || true
    bad=$((bad + 1))
  fi
done
if [ "$bad" -gt 0 ]; then
  echo "FAIL: $bad of ${#files[@]} C/C++ files are not formatted (scripts/check-format.sh --fix formats them)"
  exit 1
fi
echo "  ok: all ${#files[@]} C/C++ files formatted ($("$format" --version | sed 's/.*version //'))"
