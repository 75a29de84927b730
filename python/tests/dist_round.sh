#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package the way users get it: makes the sdist from this tree
# with Debian's python3 -m build (its setuptools, wheel and pybind11 as the
# build back-end, so no package index is needed), builds the wheel from the
# sdist alone (pip unpacks it in a folder of its own, away from the tree),
# installs that into a fresh venv that sees Debian's numpy and pytest, and
# runs python/tests/ against the installed package.
#   dist_round.sh [--direct-install] [--tool ADPCMDEC] [--lib LIBADPCMDEC_VORN] WORK_DIR | --temporary
# WORK_DIR holds the sdist, the wheel and the venv; --temporary makes them in
# a fresh folder under TMPDIR, away from the tree, and removes it at the end.
# --direct-install also installs the sdist itself with pip into a second venv
# and reads a sample there. --tool (the adpcmdec tool) and --lib (the shared
# decoder library), built from the same tree, are what the tests compare with.
# Exits 77 (skipped) when Debian's python3 or one of its packages is missing.
set -euo pipefail
direct=0 tool="" lib="" temporary=0
while [ $# -gt 0 ]; do
  case $1 in
    --direct-install) direct=1 ;;
    --tool) tool=$2; shift ;;
    --lib) lib=$2; shift ;;
    --temporary) temporary=1 ;;
    *) break ;;
  esac
  shift
done
if [ "$temporary" = 1 ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/adpcmdec-dist-round-XXXXXX")
  trap 'rm -rf "$work"' EXIT
else
  work=${1:?work directory}
fi
here=$(cd "$(dirname "$0")/.." && pwd)
python=${ADPCMDEC_PYTHON:-/usr/bin/python3}

if [ ! -x "$python" ]; then
  echo "skipped: $python not found (apt-get install python3)"
  exit 77
fi
for module in numpy:python3-numpy pybind11:python3-pybind11 setuptools:python3-setuptools wheel:python3-wheel \
              pytest:python3-pytest pip:python3-pip build:python3-build; do
  if ! "$python" -c "import ${module%%:*}" 2>/dev/null; then
    echo "skipped: $python cannot import ${module%%:*} (apt-get install ${module#*:})"
    exit 77
  fi
done
if [ ! -f /usr/include/pybind11/pybind11.h ] && ! "$python" -c "import pybind11, os, sys; sys.exit(not os.path.isfile(os.path.join(pybind11.get_include(), 'pybind11', 'pybind11.h')))"; then
  echo "skipped: pybind11 headers not found (apt-get install pybind11-dev)"
  exit 77
fi
if ! "$python" -c "import sysconfig, os, sys; sys.exit(not os.path.isfile(os.path.join(sysconfig.get_paths()['include'], 'Python.h')))"; then
  echo "skipped: Python.h not found (apt-get install python3-dev)"
  exit 77
fi

absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
[ -z "$tool" ] || tool=$(absolute "$tool")
[ -z "$lib" ] || lib=$(absolute "$lib")
mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work"
mkdir -p "$work"
export PYTHONDONTWRITEBYTECODE=1 PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; echo "FAILED: $*"; exit 1; }; }

echo "making the sdist with $python -m build"
# ADPCMDEC_PY_BUILD_DIR keeps its egg-info out of the tree, which runs side by side share.
ADPCMDEC_PY_BUILD_DIR="$work/sdist-build" quiet "$python" -m build --sdist --no-isolation --outdir "$work/sdist" "$here"
sdist=$(ls "$work"/sdist/adpcmdec-*.tar.gz)
echo "building the wheel from $(basename "$sdist") alone"
"$python" -m venv --system-site-packages --without-pip "$work/venv"
venv_python="$work/venv/bin/python"
cd "$work"
quiet "$venv_python" -m pip wheel --no-build-isolation --no-deps -w "$work/wheels" "$sdist"
wheel_file=$(ls "$work"/wheels/adpcmdec-*.whl)
echo "installing $(basename "$wheel_file") into a venv"
quiet "$venv_python" -m pip install --no-deps "$wheel_file"
# The import must find the installed package, not python/adpcmdec/ of the checkout.
"$venv_python" -c "import adpcmdec, sys; sys.exit(not adpcmdec.__file__.startswith('$work/venv/'))"

if [ "$direct" = 1 ]; then
  echo "installing $(basename "$sdist") itself with pip into a second venv"
  "$python" -m venv --system-site-packages --without-pip "$work/venv-direct"
  quiet "$work/venv-direct/bin/python" -m pip install --no-build-isolation --no-deps "$sdist"
  "$work/venv-direct/bin/python" - "$here/../samples/speech-ima.wav" "$work/venv-direct/" <<'PY'
import sys
import adpcmdec
assert adpcmdec.__file__.startswith(sys.argv[2]), adpcmdec.__file__
pcm, rate = adpcmdec.read(sys.argv[1], dtype="float32")
print(f"  adpcmdec {adpcmdec.__version__} from the sdist: {len(pcm)} frames at {rate} Hz")
PY
fi

[ -z "$tool" ] || export ADPCMDEC_CLI="$tool"
[ -z "$lib" ] || export ADPCMDEC_LIB="$lib"
export ADPCMDEC_SDIST="$sdist"
"$venv_python" -m pytest -q -ra -p no:cacheprovider --basetemp="$work/pytest" "$here/tests"
