#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Licence and version: every tracked source, header, script and CMake file
# carries the SPDX identifier; an install puts LICENSE and CHANGELOG.md into
# share/doc/adpcmdec_vorn/ and names the licence in the pkg-config file and
# the CMake package; the changelog has a section for the project version.
# (Configuring fails when the header's version macros differ from it.)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh pkgconf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL: $*"; exit 1; }; }
pass() { echo "  ok: $*"; }

bash scripts/check-spdx.sh

version=$(sed -n 's/^project(adpcmdec_vorn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -q "^## \[$version\]" CHANGELOG.md || fail "CHANGELOG.md has no section for $version"
pass "CHANGELOG.md has a section for $version"

build=build/ci-licence
quiet cmake --preset release -B "$build" -DBUILD_SHARED_LIBS=OFF -DADPCMDEC_BUILD_TOOLS=OFF -DCMAKE_INSTALL_PREFIX="$work/prefix"
quiet cmake --build "$build"
quiet cmake --install "$build"
pass "configured: the header's ADPCMDEC_VERSION_MAJOR/MINOR/PATCH equal project(VERSION) $version"
doc="$work/prefix/share/doc/adpcmdec_vorn"
cmp -s "$doc/LICENSE" LICENSE || fail "LICENSE not installed in share/doc/adpcmdec_vorn"
cmp -s "$doc/CHANGELOG.md" CHANGELOG.md || fail "CHANGELOG.md not installed in share/doc/adpcmdec_vorn"
pass "LICENSE and CHANGELOG.md installed in share/doc/adpcmdec_vorn/"
for pc in adpcmdec_vorn adpcmdec_wav; do
  grep -qx 'License: MIT' "$work/prefix/lib/pkgconfig/$pc.pc" || fail "$pc.pc names no licence"
  PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --exists $pc || fail "pkg-config refuses $pc.pc"
done
grep -q 'set(adpcmdec_vorn_LICENSE "MIT")' "$work/prefix/lib/cmake/adpcmdec_vorn/adpcmdec_vornConfig.cmake" ||
  fail "CMake package names no licence"
pass "pkg-config files (License: MIT) and CMake package (adpcmdec_vorn_LICENSE) name the licence"
echo "licence: all checks passed"
