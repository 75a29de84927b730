// SPDX-License-Identifier: MIT
// Which SIMD code the decoder may run. Set-up asks the processor once and
// records the answer in the state's `vectorUnit`, so a decode call needs
// neither a CPU query (CPUID traps to the hypervisor on virtual machines and
// costs microseconds) nor a global cache of the answer. The dispatch point
// (block_dispatch.h) reads it; tests may lower it after set-up to a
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

namespace adpcmdec_vorn {

inline constexpr uint8_t kVectorUnitNone = 0;   // the portable code only
inline constexpr uint8_t kVectorUnitAvx2 = 1;   // AVX2 usable (processor and OS); implies SSE4.1
inline constexpr uint8_t kVectorUnitSse41 = 2;  // SSE4.1 and SSSE3, no usable AVX2

// The next narrower unit that a processor with `unit` also has; the portable
// code is the last.
constexpr uint8_t narrowerVectorUnit(uint8_t unit) {
    return unit == kVectorUnitAvx2 ? kVectorUnitSse41 : kVectorUnitNone;
}

uint8_t detectVectorUnit();

}  // namespace adpcmdec_vorn
