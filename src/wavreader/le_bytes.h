// SPDX-License-Identifier: MIT
// RIFF fields are little-endian whatever the host is, and may sit at any
// alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace adpcmdec_wav {

// On a little-endian host a field is one (unaligned) load, which compilers
// do not make of the byte-by-byte form.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline uint16_t readLe16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t readLe32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#else
inline uint16_t readLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
#endif

inline uint64_t readLe64(const uint8_t *p) { return readLe32(p) | (static_cast<uint64_t>(readLe32(p + 4)) << 32); }

// Chunk ids compared as one word each, in whatever byte order the host has.
inline bool sameId(const uint8_t *p, const char (&id)[5]) {
    uint32_t have, want;
    std::memcpy(&have, p, sizeof have);
    std::memcpy(&want, id, sizeof want);
    return have == want;
}

}  // namespace adpcmdec_wav
