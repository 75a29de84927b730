// SPDX-License-Identifier: MIT
// Little-endian fields and 4-bit codes of compressed input. Block headers
// put 16-bit fields at odd offsets, so nothing here assumes alignment.
#pragma once

#include <cstdint>

namespace adpcmdec_vorn {

inline uint16_t readU16le(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline int16_t readS16le(const uint8_t *p) { return static_cast<int16_t>(readU16le(p)); }

inline unsigned lowNibble(uint8_t b) { return b & 0x0Fu; }
inline unsigned highNibble(uint8_t b) { return static_cast<unsigned>(b) >> 4; }

}  // namespace adpcmdec_vorn
