// SPDX-License-Identifier: MIT
// WAVE files are little-endian whatever the host is: header fields are
// written byte by byte, and PCM from the decoder (host order) is swapped on
// big-endian hosts.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace adpcmdec_tool {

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
