// SPDX-License-Identifier: MIT
// Which SIMD code the decoder may run. Set-up asks the processor once and
// records the answer in the state, so a decode call needs neither a CPU
// query (CPUID traps to the hypervisor on virtual machines and costs
// microseconds) nor a global cache of the answer.
#pragma once

#include <cstdint>

// Defining ADPCMDEC_HAVE_AVX2_PATHS as 0 builds without the AVX2 code.
#ifndef ADPCMDEC_HAVE_AVX2_PATHS
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ADPCMDEC_HAVE_AVX2_PATHS 1
#else
#define ADPCMDEC_HAVE_AVX2_PATHS 0
#endif
#endif

namespace adpcmdec_vorn {

inline constexpr uint8_t kVectorUnitNone = 0;  // the portable code only
inline constexpr uint8_t kVectorUnitAvx2 = 1;  // AVX2 usable (processor and OS)

uint8_t detectVectorUnit();

}  // namespace adpcmdec_vorn
