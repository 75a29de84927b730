// SPDX-License-Identifier: MIT
// WAVE files are little-endian whatever the host is: fields are read and
// written byte by byte, and PCM from the decoder (host order) is swapped on
// big-endian hosts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace adpcmdec_tool {

inline uint16_t readLe16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t readLe32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeLe16(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void writeLe32(unsigned char *p, uint32_t v) {
    writeLe16(p, v);
    writeLe16(p + 2, v >> 16);
}

// Puts host-order samples into little-endian order, in place.
inline void samplesToLittleEndian(int16_t *samples, std::size_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<uint16_t>(samples[i]);
            samples[i] = static_cast<int16_t>(static_cast<uint16_t>((v >> 8) | (v << 8)));
        }
    } else {
        (void)samples;
        (void)count;
    }
}

}  // namespace adpcmdec_tool
