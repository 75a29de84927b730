// SPDX-License-Identifier: MIT
// Whether adpcmdec can decode a stream, and if not, why, in words. It asks
// what the decoder's set-up asks, so that a refusal can be explained.
#pragma once

#include <string>

#include "block_layout.h"
#include "wav_format.h"

namespace adpcmdec_tool {

bool checkDecodable(const WaveFormat &format, BlockLayout &layout, std::string &why);

}  // namespace adpcmdec_tool
