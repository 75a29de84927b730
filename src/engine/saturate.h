// SPDX-License-Identifier: MIT
// Every decoded sample is clamped to the 16-bit range.
#pragma once

#include <cstdint>

namespace adpcmdec_vorn {

inline int16_t saturateToInt16(int32_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

}  // namespace adpcmdec_vorn
