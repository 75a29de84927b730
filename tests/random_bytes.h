// SPDX-License-Identifier: MIT
// Reproducible random bytes: the streams of random ADPCM blocks that the
// decoder's, the reader's and the tool's tests decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testing_support {

inline std::vector<uint8_t> randomBytes(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto &b : out) b = static_cast<uint8_t>(rng());
    return out;
}

}  // namespace testing_support
