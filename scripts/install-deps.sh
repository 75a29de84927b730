#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of the named groups, and any package named,
# when some are missing (through apt-get, as root or with sudo).
#   scripts/install-deps.sh [GROUP | PACKAGE]...
# Groups:
#   build   the library and adpcmdec: cmake, ninja, a C and C++ compiler
#   test    everything the test suite (scripts/test.sh) needs: build, and
#           python and js below, GoogleTest and the peer encoders
#   python  Debian's python3 with what builds and tests the Python package
#   js      emscripten, node and npm, chromium: the npm package and its page
#   bench   the benchmarks: Google Benchmark, the peers' libraries, valgrind
#   docs    man, for the manual page
#   mcu     the Cortex-M4 build and its emulated board: arm-none-eabi GCC,
#           newlib, the C++ headers for it, qemu-system-arm
# Without arguments: test. The build group is always included.
set -euo pipefail
declare -A group=(
  [build]="cmake ninja-build g++ gcc"
  # sox, ffmpeg, espeak-ng and sndfile-programs make and decode the streams of
  # the conformance suite; GoogleTest runs the unit suites.
  [test]="libgtest-dev libgmock-dev sox libsox-fmt-all ffmpeg espeak-ng sndfile-programs @python @js"
  # Debian's python3 (not another python3 on PATH) builds the extension with
  # its pybind11 and setuptools; python3-soundfile is the peer of its
  # benchmark, and python3-venv makes the venvs the README describes.
  [python]="python3 python3-dev python3-venv python3-numpy python3-pytest python3-setuptools python3-wheel python3-pip python3-build
            pybind11-dev python3-pybind11 python3-soundfile sox"
  # emscripten's optimizer needs acorn; the page test drives chromium.
  [js]="emscripten node-acorn chromium"
  # The bench preset, its peers and the instruction counts (callgrind, and
  # qemu-user with the cross compilers for bench/qemu-instructions-per-sample.sh).
  [bench]="libbenchmark-dev libavcodec-dev libsndfile1-dev pkg-config sox ffmpeg valgrind qemu-user
           g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu g++-s390x-linux-gnu"
  [docs]="man-db groff-base"
  # The cortex-m4 preset: Debian's bare-metal compiler and C library (the
  # C++ headers come with libstdc++-arm-none-eabi-newlib, only recommended
  # by the compiler), the mps2-an386 board of qemu-system-arm, and python3
  # for the code-size report (the host's build of the test program needs
  # the build group's g++).
  [mcu]="gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm python3"
)
packages=()
declare -A seen=()
add() {  # a group (@name or name) or a package
  local name=${1#@}
  if [ -n "${group[$name]+x}" ]; then
    [ -n "${seen[@$name]+x}" ] && return
    seen[@$name]=1
    local p
    for p in ${group[$name]}; do add "$p"; done
    # Node and npm come from Debian unless a node with npm is already there.
    if [ "$name" = js ] && ! command -v npm >/dev/null 2>&1; then add nodejs; add npm; fi
  elif [ "${1:0:1}" = @ ]; then
    echo "install-deps.sh: no group $1" >&2
    exit 1
  elif [ -z "${seen[$name]+x}" ]; then
    seen[$name]=1
    packages+=("$name")
  fi
}
[ $# -gt 0 ] || set -- test
add build
for arg in "$@"; do add "$arg"; done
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
