// SPDX-License-Identifier: MIT
// How many blocks the decoder's vector code decodes side by side: the
// reader hands it whole groups wherever it can.
#pragma once

#include <cstdint>

#include "engine/back_ends.h"

namespace adpcmdec_wav {

// Channel-blocks (blocks times channels) of the widest lane group that the
// decoder's back-ends have: a call with a part group costs per sample more
// than the copy out of the stage, so requests are decoded straight into in
// whole groups.
inline constexpr uint64_t kDirectChannelBlocks = adpcmdec_vorn::kWidestLaneGroup;

}  // namespace adpcmdec_wav
