// SPDX-License-Identifier: MIT
// RIFF fields are little-endian whatever the host is, and may sit at any
// alignment: they are read byte by byte.
#pragma once

#include <cstdint>

namespace adpcmdec_wav {

inline uint16_t readLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t readLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t readLe64(const uint8_t *p) { return readLe32(p) | (static_cast<uint64_t>(readLe32(p + 4)) << 32); }

inline bool sameId(const uint8_t *p, const char (&id)[5]) {
    return p[0] == static_cast<uint8_t>(id[0]) && p[1] == static_cast<uint8_t>(id[1]) &&
           p[2] == static_cast<uint8_t>(id[2]) && p[3] == static_cast<uint8_t>(id[3]);
}

}  // namespace adpcmdec_wav
