// SPDX-License-Identifier: MIT
// Names the SSE4.1 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (sse41), its register (__m128i)
// and intrinsic prefix (_mm_), and the target attribute of every function
// with vector instructions (SSE4.1 implies SSSE3's pshufb). No include
// guard: each SSE4.1 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/back_end_builds.h"
#include "engine/lane_groups.h"

#if ADPCMDEC_HAVE_SSE41_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET sse41
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_SSE41_PATHS
#if ADPCMDEC_WASM_SIMD_BUILD
// WebAssembly: the whole module is built for SIMD; there is no x86 target.
#define ADPCMDEC_LANE_TARGET
#else
#define ADPCMDEC_LANE_TARGET __attribute__((target("sse4.1")))
#endif
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m128i
#define ADPCMDEC_X86(op) _mm_##op
#define ADPCMDEC_X86_SI(op) _mm_##op##_si128
