// SPDX-License-Identifier: MIT
// Names the AVX-512 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx512), its register (__m512i)
// and intrinsic prefix (_mm512_), and the target attribute of every function
// with vector instructions (F for the 512-bit registers and opmasks, BW for
// 8- and 16-bit elements, VL for their 128- and 256-bit forms). No include
// guard: each AVX-512 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/back_end_builds.h"
#include "engine/lane_groups.h"

#if ADPCMDEC_HAVE_AVX512_PATHS
#include <immintrin.h>
#endif

// GCC 12's AVX-512 intrinsics start their unused results from a variable
// initialized with itself, which its -Wuninitialized takes for a fault in
// the code they are inlined into: silenced up to target_end.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif

#define ADPCMDEC_X86_TARGET avx512
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX512_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m512i
#define ADPCMDEC_X86(op) _mm512_##op
#define ADPCMDEC_X86_SI(op) _mm512_##op##_si512
