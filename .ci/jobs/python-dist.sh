#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as users install it, away from the tree: the sdist made
# from the checkout, the wheel built from the sdist alone and installed into a
# venv in a temporary folder, and the sdist installed by pip directly into
# another, all offline with Debian's build back-end; then pytest runs the
# package's tests against the installed wheel, its summary in this log.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh
# The tool and the shared decoder library that the tests compare with.
build=build/python-dist
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target adpcmdec adpcmdec_vorn >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
bash python/tests/dist_round.sh --direct-install --tool "$build/tools/adpcmdec/adpcmdec" \
  --lib "$build/src/libadpcmdec_vorn.so" "$work/round"
echo "python-dist: sdist, wheel, installs and tests in $(( $(date +%s) - start )) s"
