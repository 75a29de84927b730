// SPDX-License-Identifier: MIT
// The --info description of an ADPCM WAVE stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "block_layout.h"
#include "wav_format.h"

namespace adpcmdec_tool {

struct StreamFacts {
    std::optional<uint64_t> dataBytes;     // bytes of ADPCM data present, if known
    std::optional<uint64_t> claimedBytes;  // what the data chunk's header says, if it gives a size
    std::optional<uint64_t> totalFrames;   // samples per channel a full decode yields, if known
};

// Lines of "name: value", each ending in a newline.
std::string describeStream(const std::string &path, const WaveStream &stream, const BlockLayout &layout,
                           const StreamFacts &facts);

// "0.500 s" style duration of `frames` at `sampleRate`, millisecond precision.
std::string formatDuration(uint64_t frames, uint32_t sampleRate);

}  // namespace adpcmdec_tool
