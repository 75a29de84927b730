// SPDX-License-Identifier: MIT
#include "engine/back_end_detect.h"

#if ADPCMDEC_X86_64_VECTOR_BUILD && \
    (ADPCMDEC_HAVE_AVX512_PATHS || ADPCMDEC_HAVE_AVX2_PATHS || ADPCMDEC_HAVE_SSE41_PATHS)
#include <cpuid.h>
#elif ADPCMDEC_HAVE_NEON_PATHS && ADPCMDEC_NEON_ASKED_AT_SETUP
#include <sys/auxv.h>
#endif

namespace adpcmdec_vorn {

#if ADPCMDEC_WASM_SIMD_BUILD && ADPCMDEC_HAVE_SSE41_PATHS
// A WebAssembly module built for SIMD runs only where the engine has it.
uint32_t detectCpuFeatures() { return kCpuSse41; }
#elif ADPCMDEC_X86_64_VECTOR_BUILD && \
    (ADPCMDEC_HAVE_AVX512_PATHS || ADPCMDEC_HAVE_AVX2_PATHS || ADPCMDEC_HAVE_SSE41_PATHS)
namespace {

// The state components that the operating system saves on a context switch
// (XCR0), once it has said that it manages them (OSXSAVE).
uint32_t savedStateComponents(unsigned leaf1Ecx) {
    if ((leaf1Ecx & bit_OSXSAVE) == 0) return 0;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    return xcr0Low;
}

// XCR0: the SSE and AVX state (XMM and the YMM upper halves), and for
// AVX-512 the opmask registers, the ZMM upper halves and ZMM16-31.
constexpr uint32_t kYmmState = 0x6u;
constexpr uint32_t kZmmState = 0xE0u;

// Whether this is an AMD processor of family 1Ah (Zen 5) or later, whose
// simple vector integer operations take two cycles. CPUID's vendor string
// and its base family plus extended family (leaf 1, EAX bits 8-11 and
// 20-27).
bool hasSlowVectorChains() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool amd = ebx == 0x68747541u && edx == 0x69746E65u && ecx == 0x444D4163u;  // "AuthenticAMD"
    if (!amd || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const unsigned baseFamily = (eax >> 8) & 0xFu;
    const unsigned family = baseFamily == 0xFu ? baseFamily + ((eax >> 20) & 0xFFu) : baseFamily;
    return family >= 0x1Au;
}

}  // namespace

uint32_t detectCpuFeatures() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    uint32_t features = 0;
    // The SSE4.1 code also shuffles bytes with SSSE3's pshufb.
    if ((ecx & bit_SSE4_1) != 0 && (ecx & bit_SSSE3) != 0) features |= kCpuSse41;
    const uint32_t saved = savedStateComponents(ecx);
    if ((ecx & bit_AVX) == 0 || (saved & kYmmState) != kYmmState) return features;
    unsigned leaf7Ebx = 0;
    if (__get_cpuid_count(7, 0, &eax, &leaf7Ebx, &ecx, &edx) == 0) return features;
    if ((leaf7Ebx & bit_AVX2) != 0) features |= kCpuAvx2;
    // An operating system may leave the AVX-512 state off (or, as macOS
    // does, turn it on only at a program's first use), so the processor's
    // bits alone do not make the code safe to run.
    constexpr unsigned kAvx512Bits = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    if ((leaf7Ebx & kAvx512Bits) == kAvx512Bits && (saved & kZmmState) == kZmmState) features |= kCpuAvx512;
    if (hasSlowVectorChains()) features |= kCpuSlowVectorChains;
    return features;
}
#elif ADPCMDEC_HAVE_NEON_PATHS && ADPCMDEC_NEON_ASKED_AT_SETUP
uint32_t detectCpuFeatures() { return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0 ? uint32_t{kCpuNeon} : 0u; }
#elif ADPCMDEC_HAVE_NEON_PATHS
uint32_t detectCpuFeatures() { return kCpuNeon; }
#else
uint32_t detectCpuFeatures() { return 0; }
#endif

}  // namespace adpcmdec_vorn
