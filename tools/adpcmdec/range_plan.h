// SPDX-License-Identifier: MIT
// --start and --duration turned into the samples to decode, once the
// stream's rate (and, for positions from the end, its length) is known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decode_driver.h"

namespace adpcmdec_tool {

struct RangeArgs {
    std::optional<std::string> start, duration;
};

// Fills `range`; false with a one-line usage message in `error` for a time
// beyond what 64-bit sample and byte positions can hold, or an end before
// the start. `totalFrames` is the stream's length if known: positions from
// the end become positions from the start; where it is not, they stay
// relative to the end that reading finds. `framesPerBlock` and `blockAlign`
// bound how far into the data a start may lie.
bool resolveRange(const RangeArgs &args, uint32_t sampleRate, std::optional<uint64_t> totalFrames,
                  uint64_t framesPerBlock, uint32_t blockAlign, DecodeRange &range, std::string &error);

}  // namespace adpcmdec_tool
