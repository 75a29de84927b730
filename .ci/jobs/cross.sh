#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Architectures: builds each cross preset whole (the library, adpcmdec and
# every test registered there) for i386 (4-byte pointers), aarch64, armhf
# (Debian's baseline, without NEON: set-up asks the processor for it),
# armhf-neon (-mfpu=neon) and s390x (big-endian) with Debian's cross
# compilers, and runs plain `ctest` in each build, as a user would: the
# unit, differential, robustness, WAVE reader and hosting tests and the header and
# export checks, under the target's loader or qemu-user. It checks that the
# differential tests compared every back-end the target has with the
# reference walker (on armhf and on x86-64 also on a processor without NEON
# or AVX-512), and that
# adpcmdec run on the target writes the same WAVE files as on the
# build machine (x86-64, whose own tests run in scripts/test.sh). The
# compact form (ADPCMDEC_COMPACT=ON) is the microcontroller job's: its
# suites natively on x86-64, its code in Thumb on the Cortex-M4 board.
set -euo pipefail
cd "$(dirname "$0")/../.."

# g++-multilib conflicts with Debian's other cross compilers; the i686 cross
# compiler installs beside them.
bash scripts/install-deps.sh libgtest-dev sox ffmpeg sndfile-programs g++-i686-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
  g++-s390x-linux-gnu qemu-user file

jobs=$(nproc); [ "$jobs" -gt 6 ] && jobs=6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL: $*"; exit 1; }; }
# A Microsoft ADPCM file whose one block uses predictor 7, the first custom
# pair (300, -100) of its fmt extra data: decoded right only when the tool
# hands the library the extra data as host-order words. The bundled samples
# list just the seven standard pairs, which the library never reads.
custom_pair_wav="$work/ms-custom-pair.wav"
{
  printf 'RIFF\x52\0\0\0WAVEfmt \x36\0\0\0'
  printf '\x02\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x08\0\x04\0\x24\0'  # tag 2, mono, 8000 Hz, align 8, 4 bits
  printf '\x04\0\x08\0'                                          # 4 samples per block, 8 pairs
  printf '\0\x01\0\0\0\x02\0\xff\0\0\0\0\xc0\0\x40\0\xf0\0\0\0\xcc\x01\x30\xff\x88\x01\x18\xff'
  printf '\x2c\x01\x9c\xff'                                      # pair 7: (300, -100)
  printf 'data\x08\0\0\0\x07\x64\0\xe8\x03\xd0\x07\x11'
} >"$custom_pair_wav"
samples=(samples/speech-ima.wav samples/speech-ms-stereo.wav "$custom_pair_wav")
# The GoogleTest programs that plain ctest must have run on each target.
suites=(adpcmdec_unit_tests adpcmdec_differential_tests adpcmdec_wav_tests adpcmdec_robustness_tests adpcmdec_hosting_tests)

echo "--- x86_64: adpcmdec reference output"
# One configuration for the tool and, below, the differential tests.
quiet cmake --preset release -B build/cross-x86_64 -DBUILD_TESTING=ON -DADPCMDEC_WERROR=ON
quiet cmake --build build/cross-x86_64 -j "$jobs" --target adpcmdec
for s in "${samples[@]}"; do
  build/cross-x86_64/tools/adpcmdec/adpcmdec "$s" "$work/x86_64-$(basename "$s")" >/dev/null
done
# 2000 and 1000 from the header, then 490 and 272 through pair 7 (little-endian).
[ "$(tail -c +45 "$work/x86_64-ms-custom-pair.wav" | od -An -tx1 | tr -d ' \n')" = d007e803ea011001 ] ||
  fail "x86_64 adpcmdec decodes the custom-pair file wrongly"

# The AVX-512 back-end runs only where the processor has it and the
# operating system saves its registers; qemu emulates none of it. On qemu's
# x86-64 processor (AVX2, no AVX-512) set-up must choose avx2, and the
# differential tests must compare every narrower back-end and report the
# AVX-512 rows as skipped.
echo "--- x86_64 on a processor without AVX-512 (qemu-x86_64 -cpu max)"
quiet cmake --build build/cross-x86_64 -j "$jobs" --target adpcmdec_differential_tests
qemu-x86_64 -cpu max build/cross-x86_64/tests/differential/adpcmdec_differential_tests >"$work/x86.log" 2>&1 ||
  { cat "$work/x86.log"; fail "x86_64 without AVX-512: differential tests"; }
units=$(sed -n 's/.*\[       OK \] .*_on_\([a-z0-9_]*\) .*/\1/p' "$work/x86.log" | awk '!seen[$0]++' | tr '\n' ' ')
[ "$units" = "avx2 sse4_1 portable " ] || fail "x86_64 without AVX-512: differential tests ran back-ends '$units'"
for row in avx512 avx512-narrow; do
  grep -q "^\[ SKIPPED  \] back-end $row: this processor cannot run it" "$work/x86.log" ||
    fail "x86_64 without AVX-512: the skipped $row row is not reported"
done
echo "  $(sed -n 's/.*\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$work/x86.log") passed; back-ends compared: $units(avx512, avx512-narrow reported skipped)"

# The command line that runs a target's binaries, as its toolchain file gives it.
cat >"$work/emulator.cmake" <<'CMAKE'
include(${TOOLCHAIN})
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
message("${emulator}")
CMAKE

# The back-ends (rows of src/engine/back_ends.h) whose differential tests
# must have run on each target, by the suffix of the tests' names
# ("_on_" and the name, other characters than letters and digits as "_").
neon_rows="neon neon_narrow portable"
declare -A expected_units=([i386]="portable" [aarch64]="$neon_rows" [armhf]="$neon_rows" [armhf-neon]="$neon_rows"
  [s390x]="portable")

# Runs plain ctest in $build, then reads each suite's GoogleTest summary
# from CTest's log; the differential tests must have compared the back-ends
# $2 with the reference walker.
run_suites() {
  local label=$1 expected=$2 suite passed units u log="$build/Testing/Temporary/LastTest.log"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" >"$work/ctest.log" 2>&1 ||
    { cat "$work/ctest.log"; fail "$label: ctest"; }
  sed -n 's/^\(100% tests passed.*\)/  ctest: \1/p' "$work/ctest.log"
  for suite in "${suites[@]}"; do
    # The suite's own output in CTest's log, from its "Testing:" line to its end.
    awk -v t="$suite" '$0 ~ "Testing: " t "$" { on = 1 } on { print } on && /<end of output>/ { exit }' "$log" \
      >"$work/unit.log"
    passed=$(sed -n 's/.*\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$work/unit.log")
    [ -n "$passed" ] && [ "$passed" -gt 0 ] || { cat "$work/unit.log"; fail "$label: no $suite ran"; }
    echo "  $suite: $passed passed under $label"
    if [ "$suite" = adpcmdec_differential_tests ]; then
      units=""
      for u in $(sed -n 's/.*\[       OK \] .*_on_\([a-z0-9_]*\) .*/\1/p' "$work/unit.log" | awk '!seen[$0]++'); do
        units="${units:+$units }$u"
      done
      [ "$units" = "$expected" ] || fail "$label: differential tests ran back-ends '$units', expected '$expected'"
      echo "  back-ends compared with the reference walker: $units"
    fi
  done
}

for target in i386 aarch64 armhf armhf-neon s390x; do
  build="build/cross-$target"
  echo "--- $target"
  quiet cmake --preset "$target" -B "$build"
  quiet cmake --build "$build" -j "$jobs"
  cmake -DCTEST=ctest -DBUILD="$build" -P tests/check_timeouts.cmake | sed 's/^-- /  /'
  emulator=$(cmake -DTOOLCHAIN="cmake/toolchains/$target.cmake" -P "$work/emulator.cmake" 2>&1)
  echo "  built whole with warnings as errors: $(file -bL "$build/src/libadpcmdec_vorn.so" | cut -d, -f1-2)"
  echo "  runs through: $emulator"

  run_suites "$target" "${expected_units[$target]}"
  # Debian's armhf baseline has no NEON: set-up asks the processor, and on
  # one without NEON (qemu's Cortex-R5F) the NEON code must stay unused.
  # The differential tests show which back-ends set-up let run; the other
  # suites run no code that depends on the answer.
  if [ "$target" = armhf ]; then
    # shellcheck disable=SC2086
    QEMU_CPU=cortex-r5f $emulator "$build/tests/differential/adpcmdec_differential_tests" >"$work/r5f.log" 2>&1 ||
      { cat "$work/r5f.log"; fail "armhf without NEON: differential tests"; }
    units=$(sed -n 's/.*\[       OK \] .*_on_\([a-z0-9_]*\) .*/\1/p' "$work/r5f.log" | awk '!seen[$0]++' | tr '\n' ' ')
    [ "$units" = "portable " ] || fail "armhf without NEON: differential tests ran back-ends '$units'"
    echo "  $(sed -n 's/.*\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$work/r5f.log") differential tests passed on a processor without NEON (Cortex-R5F): back-ends compared: portable"
  fi

  for s in "${samples[@]}"; do
    name=$(basename "$s")
    out="$work/$target-$name" ref="$work/x86_64-$name"
    # shellcheck disable=SC2086
    $emulator "$build/tools/adpcmdec/adpcmdec" "$s" "$out" >/dev/null || fail "$target adpcmdec $name"
    if cmp -s "$out" "$ref"; then
      echo "  adpcmdec $name: identical to x86_64"
      continue
    fi
    fail "$target adpcmdec $name differs from x86_64"
  done
done
echo "cross: all checks passed"
