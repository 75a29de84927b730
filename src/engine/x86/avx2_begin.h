// SPDX-License-Identifier: MIT
// Names the AVX2 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx2), its register (__m256i)
// and intrinsic prefix (_mm256_), and the target attribute of every function
// with vector instructions. No include guard: each AVX2 kernel file
// includes it.
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/back_end_builds.h"
#include "engine/lane_groups.h"

#if ADPCMDEC_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET avx2
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX2_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx2")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m256i
#define ADPCMDEC_X86(op) _mm256_##op
#define ADPCMDEC_X86_SI(op) _mm256_##op##_si256
