#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing need, if any is
# missing. Extra package names may be given as arguments.
set -euo pipefail
# sox, ffmpeg, espeak-ng and sndfile-programs make and decode the streams of
# the conformance suite.
packages=(cmake ninja-build g++ gcc libgtest-dev libgmock-dev sox libsox-fmt-all ffmpeg espeak-ng sndfile-programs "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
