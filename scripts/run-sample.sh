#!/usr/bin/env bash
# Builds the library and adpcmdec, then decodes the bundled IMA ADPCM sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release
build/release/tools/adpcmdec/adpcmdec samples/speech-ima.wav build/speech-ima.pcm.wav
