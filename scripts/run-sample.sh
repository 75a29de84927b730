#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and adpcmdec, then decodes the bundled IMA ADPCM sample
# and prints adpcmdec's one-line summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
mkdir -p build
cmake --preset release >build/release-build.log 2>&1 &&
  cmake --build build/release >>build/release-build.log 2>&1 || { cat build/release-build.log; exit 1; }
build/release/tools/adpcmdec/adpcmdec samples/speech-ima.wav build/speech-ima.pcm.wav
