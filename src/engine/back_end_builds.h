// SPDX-License-Identifier: MIT
// Which back-ends this build compiles (the back-end table, back_ends.h, has
// a row for each). Defining ADPCMDEC_HAVE_AVX512_PATHS, ..._AVX2_PATHS,
// ..._SSE41_PATHS or ..._NEON_PATHS as 0 builds without that code.
#pragma once

// AVX-512, AVX2 and SSE4.1 need x86-64 and the GCC/clang target attribute.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ADPCMDEC_X86_64_VECTOR_BUILD 1
#else
#define ADPCMDEC_X86_64_VECTOR_BUILD 0
#endif
#ifndef ADPCMDEC_HAVE_AVX512_PATHS
#define ADPCMDEC_HAVE_AVX512_PATHS ADPCMDEC_X86_64_VECTOR_BUILD
#endif
#ifndef ADPCMDEC_HAVE_AVX2_PATHS
#define ADPCMDEC_HAVE_AVX2_PATHS ADPCMDEC_X86_64_VECTOR_BUILD
#endif
// WebAssembly built with 128-bit SIMD and -msse4.1: emscripten turns the
// SSE4.1 intrinsics into WebAssembly SIMD instructions, so the SSE4.1
// back-end serves there too. An engine that loads such a module has SIMD.
#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE4_1__)
#define ADPCMDEC_WASM_SIMD_BUILD 1
#else
#define ADPCMDEC_WASM_SIMD_BUILD 0
#endif
#ifndef ADPCMDEC_HAVE_SSE41_PATHS
#define ADPCMDEC_HAVE_SSE41_PATHS (ADPCMDEC_X86_64_VECTOR_BUILD || ADPCMDEC_WASM_SIMD_BUILD)
#endif
// NEON: every aarch64 processor has it; 32-bit ARM built with -mfpu=neon
// has it for certain; other 32-bit ARM builds (hard-float ARMv7 and later,
// with GCC, on Linux or Android) compile the NEON code for it alone and
// set-up asks the processor by getauxval(AT_HWCAP). The 32-bit ARM library
// calls into the C library already (memset, and libgcc's division), so the
// question adds no dependency. Little-endian targets only.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && (defined(__GNUC__) || defined(__clang__))
#if defined(__aarch64__) || (defined(__arm__) && defined(__ARM_NEON))
#define ADPCMDEC_NEON_BUILD 1
#define ADPCMDEC_NEON_ASKED_AT_SETUP 0
#elif defined(__arm__) && defined(__ARM_PCS_VFP) && __ARM_ARCH >= 7 && !defined(__clang__) && \
    (defined(__linux__) || defined(__ANDROID__))
#define ADPCMDEC_NEON_BUILD 1
#define ADPCMDEC_NEON_ASKED_AT_SETUP 1
#endif
#endif
#ifndef ADPCMDEC_NEON_BUILD
#define ADPCMDEC_NEON_BUILD 0
#define ADPCMDEC_NEON_ASKED_AT_SETUP 0
#endif
#ifndef ADPCMDEC_HAVE_NEON_PATHS
#define ADPCMDEC_HAVE_NEON_PATHS ADPCMDEC_NEON_BUILD
#endif
