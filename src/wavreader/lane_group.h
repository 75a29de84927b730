// SPDX-License-Identifier: MIT
// How many blocks the decoder's vector code decodes side by side: the
// reader hands it whole groups wherever it can.
#pragma once

#include <cstdint>

namespace adpcmdec_wav {

// Channel-blocks (blocks times channels) of one lane group: the decoder's
// vector code decodes eight side by side (or two or four groups of four),
// and a call with a part group costs per sample more than the copy out of
// the stage. Requests are decoded straight into in whole groups.
inline constexpr uint64_t kDirectChannelBlocks = 8;

}  // namespace adpcmdec_wav
