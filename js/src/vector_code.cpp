// SPDX-License-Identifier: MIT
// Which back-end the decoder in this module runs for whole blocks: the
// SSE4.1 lanes (compiled to WebAssembly SIMD) or the portable code. Lets
// the wrapper and its tests tell that the SIMD build uses the vector code.
#include "engine/back_ends.h"

extern "C" __attribute__((used, visibility("default"))) uint32_t adj_vector_unit(void) {
    return adpcmdec_vorn::detectVectorUnit();
}
