// SPDX-License-Identifier: MIT
// Constant tables of Microsoft ADPCM, fixed point with 256 = 1.0.
#pragma once

#include <array>
#include <cstdint>

namespace adpcmdec_vorn {

struct MSADPCM_CoeffPair {
    int16_t coef1;
    int16_t coef2;
};

// The seven standard pairs, used for predictor indices 0..6 whatever the
// stream's extra data lists there.
inline constexpr std::array<MSADPCM_CoeffPair, 7> MSADPCM_CoeffTable{{
    {256, 0},
    {512, -256},
    {0, 0},
    {192, 64},
    {240, 0},
    {460, -208},
    {392, -232},
}};

// Step adaptation by code (taken unsigned): codes 0..3 and 13..15 shrink the
// step, code 8 (-8) triples it.
inline constexpr std::array<int16_t, 16> MSADPCM_AdaptTable{
    230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230,
};

}  // namespace adpcmdec_vorn
