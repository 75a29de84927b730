// SPDX-License-Identifier: MIT
// Which SIMD code the decoder may run. Set-up asks the processor once and
// records the answer in the state's `vectorUnit`, so a decode call needs
// neither a CPU query (CPUID traps to the hypervisor on virtual machines and
// costs microseconds) nor a global cache of the answer. The dispatch point
// (lane_dispatch.h) reads it; tests may lower it after set-up to a
// narrower unit the processor also has (narrowerVectorUnit) to run each
// back-end in turn.
#pragma once

#include <cstdint>

// Defining ADPCMDEC_HAVE_AVX2_PATHS or ADPCMDEC_HAVE_SSE41_PATHS as 0 builds
// without that code. Both need x86-64 and the GCC/clang target attribute.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ADPCMDEC_X86_64_VECTOR_BUILD 1
#else
#define ADPCMDEC_X86_64_VECTOR_BUILD 0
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
// question adds no dependency. Little-endian targets only. Defining
// ADPCMDEC_HAVE_NEON_PATHS as 0 builds without it.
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

namespace adpcmdec_vorn {

inline constexpr uint8_t kVectorUnitNone = 0;   // the portable code only
inline constexpr uint8_t kVectorUnitAvx2 = 1;   // AVX2 usable (processor and OS); implies SSE4.1
inline constexpr uint8_t kVectorUnitSse41 = 2;  // SSE4.1 and SSSE3, no usable AVX2
inline constexpr uint8_t kVectorUnitNeon = 3;   // ARM Advanced SIMD

// The next narrower unit that a processor with `unit` also has; the portable
// code is the last.
constexpr uint8_t narrowerVectorUnit(uint8_t unit) {
    return unit == kVectorUnitAvx2 ? kVectorUnitSse41 : kVectorUnitNone;
}

uint8_t detectVectorUnit();

}  // namespace adpcmdec_vorn
