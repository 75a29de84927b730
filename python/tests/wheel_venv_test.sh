#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the adpcmdec wheel from this checkout with Debian's python3 (its
# setuptools, wheel and pybind11 as the build back-end, so no package index is
# needed), installs it into a fresh venv that sees Debian's numpy and pytest,
# and runs python/tests/ against the installed package.
#   wheel_venv_test.sh WORK_DIR [ADPCMDEC_TOOL]
# Exits 77 (skipped) when Debian's python3 or one of its packages is missing.
set -euo pipefail
work=${1:?work directory}
tool=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
python=${ADPCMDEC_PYTHON:-/usr/bin/python3}

if [ ! -x "$python" ]; then
  echo "skipped: $python not found (apt-get install python3)"
  exit 77
fi
for module in numpy:python3-numpy pybind11:python3-pybind11 setuptools:python3-setuptools wheel:python3-wheel \
              pytest:python3-pytest pip:python3-pip; do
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

mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work"
mkdir -p "$work"
echo "building the wheel with $python"
"$python" -m venv --system-site-packages --without-pip "$work/venv"
venv_python="$work/venv/bin/python"
export PYTHONDONTWRITEBYTECODE=1 ADPCMDEC_PY_BUILD_DIR="$work/setuptools"
"$venv_python" -m pip wheel --no-build-isolation --no-deps --no-index -q -w "$work/wheels" "$here" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
wheel_file=$(ls "$work"/wheels/adpcmdec-*.whl)
echo "installing $(basename "$wheel_file") into a venv"
"$venv_python" -m pip install --no-deps --no-index -q "$wheel_file"

if [ -n "$tool" ]; then
  case $tool in /*) ;; *) tool="$PWD/$tool" ;; esac
  export ADPCMDEC_CLI="$tool"
fi
cd "$work"
# The import must find the installed package, not python/adpcmdec/ of the checkout.
"$venv_python" -c "import adpcmdec, sys; sys.exit(not adpcmdec.__file__.startswith('$work/venv/'))"
exec "$venv_python" -m pytest -q -p no:cacheprovider --basetemp="$work/pytest" "$here/tests"
