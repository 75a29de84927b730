// SPDX-License-Identifier: MIT
#include "engine/back_end_detect.h"

#if ADPCMDEC_X86_64_VECTOR_BUILD && (ADPCMDEC_HAVE_AVX2_PATHS || ADPCMDEC_HAVE_SSE41_PATHS)
#include <cpuid.h>
#elif ADPCMDEC_HAVE_NEON_PATHS && ADPCMDEC_NEON_ASKED_AT_SETUP
#include <sys/auxv.h>
#endif

namespace adpcmdec_vorn {

#if ADPCMDEC_WASM_SIMD_BUILD && ADPCMDEC_HAVE_SSE41_PATHS
// A WebAssembly module built for SIMD runs only where the engine has it.
uint32_t detectCpuFeatures() { return kCpuSse41; }
#elif ADPCMDEC_X86_64_VECTOR_BUILD && (ADPCMDEC_HAVE_AVX2_PATHS || ADPCMDEC_HAVE_SSE41_PATHS)
namespace {

// AVX2 needs the processor's feature bit and an OS that saves the YMM
// registers on a context switch (OSXSAVE, then XCR0 bits 1 and 2).
bool hasUsableAvx2(unsigned leaf1Ecx) {
    if ((leaf1Ecx & bit_OSXSAVE) == 0 || (leaf1Ecx & bit_AVX) == 0) return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 6u) != 6u) return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
}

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
    if (hasUsableAvx2(ecx)) features |= kCpuAvx2;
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
