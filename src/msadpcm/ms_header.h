// SPDX-License-Identifier: MIT
// Block-header fields shared by the two Microsoft ADPCM layouts.
#pragma once

#include <cstdint>

#include "engine/channel_states.h"
#include "engine/dec_state.h"
#include "msadpcm/ms_tables.h"

namespace adpcmdec_vorn {

// The pair a header's predictor index selects. Indices 7..16 take the
// custom pairs copied at set-up ((0, 0) where none was copied); 17..255 name
// no pair and decode with (0, 0), the value of an unfilled custom slot.
inline MSADPCM_CoeffPair msCoeffPair(const ADPCM_DecState &st, uint8_t predictor) {
    constexpr unsigned kBuiltInPairs = MSADPCM_CoeffTable.size();
    if (predictor < kBuiltInPairs) return MSADPCM_CoeffTable[predictor];
    const unsigned slot = predictor - kBuiltInPairs;
    if (slot < kCustomCoefSlots) return {st.customCoef[slot][0], st.customCoef[slot][1]};
    return {0, 0};
}

inline void msStartChannel(const ADPCM_DecState &st, MSADPCM_ChannelState &ch, uint8_t predictor, uint16_t delta,
                           int16_t sample1, int16_t sample2) {
    const MSADPCM_CoeffPair pair = msCoeffPair(st, predictor);
    ch.predictor = predictor;
    ch.delta = delta;  // used unfloored for the block's first code
    ch.sample1 = sample1;
    ch.sample2 = sample2;
    ch.coef1 = pair.coef1;
    ch.coef2 = pair.coef2;
}

}  // namespace adpcmdec_vorn
