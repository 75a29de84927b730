#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: installs the library into a fresh temporary prefix, once shared
# and once static, checks what landed there (header, soname and version,
# exports, pkg-config file, CMake package with its version file, tool), and
# builds and runs a C consumer through pkg-config and a C++ consumer through
# find_package against each.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh pkgconf binutils

version=$(sed -n 's/^project(adpcmdec_vorn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
major=${version%%.*}
[ -n "$version" ] || { echo "no project version in CMakeLists.txt"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Runs a command silently, showing its output only when it fails.
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL: $*"; exit 1; }; }
pass() { echo "  ok: $*"; }

needed_libs() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

for variant in shared static; do
  shared=ON; [ "$variant" = static ] && shared=OFF
  prefix="$work/prefix-$variant"
  build="build/packaging-$variant"
  echo "--- $variant library, installed into a temporary prefix"
  quiet cmake --preset release -B "$build" -DBUILD_SHARED_LIBS=$shared -DCMAKE_INSTALL_PREFIX="$prefix"
  quiet cmake --build "$build" -j 6
  quiet cmake --install "$build"
  libdir="$prefix/lib"

  for f in include/adpcmdec_vorn.h lib/pkgconfig/adpcmdec_vorn.pc bin/adpcmdec share/man/man1/adpcmdec.1 \
           lib/cmake/adpcmdec_vorn/adpcmdec_vornConfig.cmake lib/cmake/adpcmdec_vorn/adpcmdec_vornConfigVersion.cmake \
           lib/cmake/adpcmdec_vorn/adpcmdec_vornTargets.cmake; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
  done
  pass "header, pkg-config file, CMake package, tool and its man page installed"

  if [ "$variant" = shared ]; then
    real="$libdir/libadpcmdec_vorn.so.$version"
    [ -f "$real" ] && [ ! -L "$real" ] || fail "libadpcmdec_vorn.so.$version missing"
    [ "$(readlink "$libdir/libadpcmdec_vorn.so.$major")" = "libadpcmdec_vorn.so.$version" ] || fail "soname link"
    [ "$(readlink "$libdir/libadpcmdec_vorn.so")" = "libadpcmdec_vorn.so.$major" ] || fail "development link"
    soname=$(readelf -d "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "libadpcmdec_vorn.so.$major" ] || fail "soname is '$soname'"
    pass "libadpcmdec_vorn.so.$version, soname $soname, links .so.$major and .so"
    cmake -DNM=nm -DLIB="$real" -P tests/check_exports.cmake
    pass "installed library exports exactly the five functions"
  else
    [ -f "$libdir/libadpcmdec_vorn.a" ] || fail "libadpcmdec_vorn.a missing"
    ! ls "$libdir"/libadpcmdec_vorn.so* >/dev/null 2>&1 || fail "static install holds a shared library"
    pass "libadpcmdec_vorn.a installed, no shared library"
  fi

  # C consumer through pkg-config.
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  [ "$(pkg-config --modversion adpcmdec_vorn)" = "$version" ] || fail "pkg-config version"
  static_flag=""; rpath=""
  [ "$variant" = static ] && static_flag="--static"
  [ "$variant" = shared ] && rpath="-Wl,-rpath,$(pkg-config --variable=libdir adpcmdec_vorn)"
  c_exe="$work/c_consumer-$variant"
  # shellcheck disable=SC2046,SC2086
  ${CC:-cc} -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags adpcmdec_vorn) \
    tests/packaging/c_consumer.c -o "$c_exe" $(pkg-config $static_flag --libs adpcmdec_vorn) $rpath
  unset PKG_CONFIG_PATH

  # C++ consumer through find_package.
  cxx_build="$work/cxx-$variant"
  quiet cmake -S tests/packaging/cxx_consumer -B "$cxx_build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
  quiet cmake --build "$cxx_build"
  cxx_exe="$cxx_build/cxx_consumer"
  grep -q "adpcmdec_vorn_DIR:PATH=$prefix/lib/cmake/adpcmdec_vorn" "$cxx_build/CMakeCache.txt" ||
    fail "find_package did not take the package from the prefix"
  if cmake -S tests/packaging/cxx_consumer -B "$work/cxx-v2-$variant" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
       -DADPCMDEC_VORN_WANTED_VERSION=$((major + 1)).0 >"$work/log" 2>&1; then
    fail "find_package accepted version $((major + 1)).0"
  fi
  grep -q 'compatible with requested version' "$work/log" || { cat "$work/log"; fail "no version mismatch reported"; }
  pass "find_package takes version $version from the prefix and refuses $((major + 1)).0"

  # Both consumers link the installed library (shared) or carry it (static),
  # never the build tree's.
  for exe in "$c_exe" "$cxx_exe"; do
    if [ "$variant" = shared ]; then
      needed_libs "$exe" | grep -qx "libadpcmdec_vorn.so.$major" || fail "$exe does not need libadpcmdec_vorn.so.$major"
      resolved=$(env -u LD_LIBRARY_PATH ldd "$exe" | sed -n 's/.*libadpcmdec_vorn[^ ]* => \([^ ]*\).*/\1/p')
      [ "$resolved" = "$libdir/libadpcmdec_vorn.so.$major" ] || fail "$exe loads '$resolved'"
    else
      ! needed_libs "$exe" | grep -q adpcmdec_vorn || fail "$exe needs a shared libadpcmdec_vorn"
    fi
    env -u LD_LIBRARY_PATH "$exe" || fail "$exe"
  done
  pass "C (pkg-config) and C++ (find_package) consumers decode through the $variant library"

  env -u LD_LIBRARY_PATH "$prefix/bin/adpcmdec" samples/speech-ima.wav "$work/installed.wav" >/dev/null
  "$build/tools/adpcmdec/adpcmdec" samples/speech-ima.wav "$work/built.wav" >/dev/null
  cmp -s "$work/installed.wav" "$work/built.wav" || fail "installed adpcmdec decodes differently"
  pass "installed adpcmdec runs from the prefix"
done
echo "packaging: all checks passed"
