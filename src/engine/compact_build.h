// SPDX-License-Identifier: MIT
// The compact build (ADPCMDEC_COMPACT=1, CMake's ADPCMDEC_COMPACT option):
// the smallest code, for microcontrollers, where a few KiB of flash count
// for more than the speed of the serial step. It decodes the same samples:
//  - IMA ADPCM works out each code's difference from the 89-entry step
//    table by the published shift-and-add form (dvi_decode_nibble.h), where
//    the fast build looks it up in the 5.6 KiB table of all differences;
//  - the decoding steps of both formats are left to the compiler to inline
//    or not (at -Os it keeps one copy of each and calls it) where the fast
//    build forces them inline, and the loops over a stereo unit's codes
//    stay loops.
// The walker, the dispatch point and the back-ends are the same in both.
#pragma once

#ifndef ADPCMDEC_COMPACT
#define ADPCMDEC_COMPACT 0
#endif

// How a decoding step joins its callers: forced inline in the fast build,
// as the compiler likes in the compact one; and how far the loops over a
// stereo unit's four code bytes unroll.
#if ADPCMDEC_COMPACT
#define ADPCMDEC_STEP
#define ADPCMDEC_UNIT_UNROLL "GCC unroll 1"
#else
#define ADPCMDEC_STEP [[gnu::always_inline]]
#define ADPCMDEC_UNIT_UNROLL "GCC unroll 4"
#endif
#if defined(__GNUC__) || defined(__clang__)
#define ADPCMDEC_UNROLL_UNIT _Pragma(ADPCMDEC_UNIT_UNROLL)
#else
#define ADPCMDEC_UNROLL_UNIT
#endif
