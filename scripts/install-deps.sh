#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing need, if any is
# missing. Extra package names may be given as arguments.
set -euo pipefail
# sox, ffmpeg, espeak-ng and sndfile-programs make and decode the streams of
# the conformance suite. Debian's python3 with these builds and tests the
# Python package (python/); python3-soundfile is the peer of its benchmark.
packages=(cmake ninja-build g++ gcc libgtest-dev libgmock-dev sox libsox-fmt-all ffmpeg espeak-ng sndfile-programs
          python3 python3-dev python3-numpy python3-pytest python3-setuptools python3-wheel python3-pip python3-build
          pybind11-dev python3-pybind11 python3-soundfile "$@")
# The npm package (js/) builds with emscripten, whose optimizer needs acorn;
# its page test drives chromium. Node and npm come from Debian unless a node
# with npm is already on the machine.
packages+=(emscripten node-acorn chromium)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# CI runs its jobs side by side; apt refuses to run twice at once, so the
# installs take turns.
exec 9>"${TMPDIR:-/tmp}/adpcmdec-install-deps.lock"
flock 9
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
