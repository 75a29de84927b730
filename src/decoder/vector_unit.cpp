// SPDX-License-Identifier: MIT
#include "decoder/vector_unit.h"

#if ADPCMDEC_HAVE_AVX2_PATHS
#include <cpuid.h>
#endif

namespace adpcmdec_vorn {

#if ADPCMDEC_HAVE_AVX2_PATHS
uint8_t detectVectorUnit() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return kVectorUnitNone;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return kVectorUnitNone;
    // The OS must save the YMM registers on a context switch (XCR0 bits 1, 2).
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 6u) != 6u) return kVectorUnitNone;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return kVectorUnitNone;
    return (ebx & bit_AVX2) != 0 ? kVectorUnitAvx2 : kVectorUnitNone;
}
#else
uint8_t detectVectorUnit() { return kVectorUnitNone; }
#endif

}  // namespace adpcmdec_vorn
