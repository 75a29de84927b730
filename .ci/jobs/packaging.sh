#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: installs the libraries (the decoder and the WAVE reader) into a
# fresh temporary prefix, once shared and once static, checks what landed
# there (headers, sonames and versions, exports, pkg-config files, CMake
# package with its version file, tool), and builds and runs C consumers
# through pkg-config and C++ consumers through find_package against each.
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

  for f in include/adpcmdec_vorn.h include/adpcmdec_wav.h lib/pkgconfig/adpcmdec_vorn.pc lib/pkgconfig/adpcmdec_wav.pc \
           bin/adpcmdec share/man/man1/adpcmdec.1 \
           lib/cmake/adpcmdec_vorn/adpcmdec_vornConfig.cmake lib/cmake/adpcmdec_vorn/adpcmdec_vornConfigVersion.cmake \
           lib/cmake/adpcmdec_vorn/adpcmdec_vornTargets.cmake; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
  done
  pass "headers, pkg-config files, CMake package, tool and its man page installed"

  if [ "$variant" = shared ]; then
    for lib in adpcmdec_vorn adpcmdec_wav; do
      real="$libdir/lib$lib.so.$version"
      [ -f "$real" ] && [ ! -L "$real" ] || fail "lib$lib.so.$version missing"
      [ "$(readlink "$libdir/lib$lib.so.$major")" = "lib$lib.so.$version" ] || fail "$lib soname link"
      [ "$(readlink "$libdir/lib$lib.so")" = "lib$lib.so.$major" ] || fail "$lib development link"
      soname=$(readelf -d "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
      [ "$soname" = "lib$lib.so.$major" ] || fail "$lib soname is '$soname'"
      pass "lib$lib.so.$version, soname $soname, links .so.$major and .so"
    done
    cmake -DNM=nm -DLIB="$libdir/libadpcmdec_vorn.so.$version" -P tests/check_exports.cmake
    pass "installed decoder exports exactly the five functions"
    cmake -DNM=nm -DLIB="$libdir/libadpcmdec_wav.so.$version" -DLIBRARY=wav -P tests/check_exports.cmake
    others=$(nm -D --defined-only "$libdir/libadpcmdec_wav.so.$version" | awk '{print $3}' | grep -v '^ADPCM_Wav' || true)
    [ -z "$others" ] || fail "libadpcmdec_wav exports more than ADPCM_Wav*: $others"
    needed_libs "$libdir/libadpcmdec_wav.so.$version" | grep -qx "libadpcmdec_vorn.so.$major" ||
      fail "libadpcmdec_wav does not link libadpcmdec_vorn.so.$major"
    pass "installed WAVE reader exports only ADPCM_Wav* functions and links the decoder"
  else
    for lib in adpcmdec_vorn adpcmdec_wav; do
      [ -f "$libdir/lib$lib.a" ] || fail "lib$lib.a missing"
      ! ls "$libdir"/lib$lib.so* >/dev/null 2>&1 || fail "static install holds a shared lib$lib"
    done
    pass "libadpcmdec_vorn.a and libadpcmdec_wav.a installed, no shared library"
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
  [ "$(pkg-config --modversion adpcmdec_wav)" = "$version" ] || fail "pkg-config version of adpcmdec_wav"
  wav_c_exe="$work/wav_c_consumer-$variant"
  # The consumer calls the decoder too, for its reference decode.
  # shellcheck disable=SC2046,SC2086
  ${CC:-cc} -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags adpcmdec_wav) \
    tests/packaging/wav_c_consumer.c -o "$wav_c_exe" $(pkg-config $static_flag --libs adpcmdec_wav adpcmdec_vorn) $rpath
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
  wav_cxx_build="$work/wav-cxx-$variant"
  quiet cmake -S tests/packaging/wav_cxx_consumer -B "$wav_cxx_build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
  quiet cmake --build "$wav_cxx_build"
  wav_cxx_exe="$wav_cxx_build/wav_cxx_consumer"

  # Both consumers link the installed library (shared) or carry it (static),
  # never the build tree's.
  for exe in "$c_exe" "$cxx_exe" "$wav_c_exe" "$wav_cxx_exe"; do
    if [ "$variant" = shared ]; then
      needed_libs "$exe" | grep -qx "libadpcmdec_vorn.so.$major" || needed_libs "$exe" | grep -qx "libadpcmdec_wav.so.$major" ||
        fail "$exe needs neither shared library"
      for lib in $(needed_libs "$exe" | grep -o 'libadpcmdec_[a-z]*' || true); do
        resolved=$(env -u LD_LIBRARY_PATH ldd "$exe" | sed -n "s/.*$lib[^ ]* => \([^ ]*\).*/\1/p")
        [ "$resolved" = "$libdir/$lib.so.$major" ] || fail "$exe loads '$resolved' for $lib"
      done
    else
      ! needed_libs "$exe" | grep -q adpcmdec_ || fail "$exe needs a shared adpcmdec library"
    fi
  done
  env -u LD_LIBRARY_PATH "$c_exe" || fail "$c_exe"
  env -u LD_LIBRARY_PATH "$cxx_exe" || fail "$cxx_exe"
  pass "C (pkg-config) and C++ (find_package) consumers decode through the $variant library"
  env -u LD_LIBRARY_PATH "$wav_c_exe" samples/*.wav || fail "$wav_c_exe"
  env -u LD_LIBRARY_PATH "$wav_cxx_exe" samples/*.wav || fail "$wav_cxx_exe"
  needed_libs "$wav_cxx_exe" | grep -q "libadpcmdec_wav" || [ "$variant" = static ] || fail "$wav_cxx_exe does not need libadpcmdec_wav"
  pass "C (pkg-config) and C++ (find_package) consumers read the samples through the $variant WAVE reader"

  env -u LD_LIBRARY_PATH "$prefix/bin/adpcmdec" samples/speech-ima.wav "$work/installed.wav" >/dev/null
  "$build/tools/adpcmdec/adpcmdec" samples/speech-ima.wav "$work/built.wav" >/dev/null
  cmp -s "$work/installed.wav" "$work/built.wav" || fail "installed adpcmdec decodes differently"
  pass "installed adpcmdec runs from the prefix"
done
echo "packaging: all checks passed"
