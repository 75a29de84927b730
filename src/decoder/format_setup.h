// SPDX-License-Identifier: MIT
// Reading the stream description into a cleared state.
#pragma once

#include "adpcmdec_vorn.h"
#include "engine/dec_state.h"

namespace adpcmdec_vorn {

// Whether set-up accepts the description; tests nothing it need not.
bool isSupportedFormat(const ADPCM_FormatInfo &info);

// Fills a cleared state from an accepted description and chooses putData.
void setUpState(ADPCM_DecState &st, const ADPCM_FormatInfo &info);

}  // namespace adpcmdec_vorn
