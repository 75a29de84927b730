#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a tracked source, header, script or CMake file lacks an
# SPDX-License-Identifier line in its first lines (after a shebang).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
checked=0
while IFS= read -r -d '' f; do
  case "$f" in
    *.c | *.cc | *.cpp | *.h | *.hpp | *.sh | *.py | *.cmake | *.cmake.in | *.pc.in | */CMakeLists.txt | CMakeLists.txt | \
      *.js | *.mjs | *.ts | *.html | *.css | .ci/run) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT' || missing+=("$f")
done < <(git ls-files -z)
if [ ${#missing[@]} -gt 0 ]; then
  printf 'no SPDX-License-Identifier line: %s\n' "${missing[@]}"
  exit 1
fi
echo "spdx: all $checked tracked source, header, script and CMake files carry the MIT identifier"
