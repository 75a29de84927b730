// SPDX-License-Identifier: MIT
// Which back-end the decoder in this module runs for whole blocks, by its
// name in the decoder's back-end table: "sse4.1" (its SSE4.1 lanes, compiled
// to WebAssembly SIMD) or "portable". Lets the wrapper and its tests tell
// that the SIMD build uses the vector code.
#include "engine/back_end_testing.h"

extern "C" __attribute__((used, visibility("default"))) const char *adj_back_end_name(void) {
    return adpcmdec_back_ends::detectedBackEndName();
}
