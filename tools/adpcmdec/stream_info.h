// SPDX-License-Identifier: MIT
// The --info description of a WAVE stream, as "name: value" lines or as
// one JSON object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adpcmdec_wav.h"

namespace adpcmdec_tool {

struct StreamFacts {
    std::optional<uint64_t> dataBytes;     // bytes of ADPCM data present, if known
    std::optional<uint64_t> claimedBytes;  // what the data chunk's header says, if it gives a size
    std::optional<uint64_t> totalFrames;   // samples per channel a full decode yields, if known
    // The counts are what the header claims, not checked: the input's size
    // cannot be known without reading it to the end (a pipe).
    bool claimed = false;
    // The other chunks (LIST, cue , ...), in their order; of input that
    // cannot seek, those after the data are not seen.
    std::vector<ADPCM_WavChunk> chunks;
    bool chunksLeftOut = false;  // more than the reader lists
    bool chunksAfterDataUnseen = false;
};

// An ADPCM stream: lines of "name: value", each ending in a newline.
std::string describeStream(const std::string &path, const ADPCM_WavInfo &info, const StreamFacts &facts);
std::string describeStreamJson(const std::string &path, const ADPCM_WavInfo &info, const StreamFacts &facts);

// Whether --info can describe a stream that adpcmdec does not decode: PCM
// and the other formats of fixed-size frames (float, A-law, mu-law).
bool isFramedFormat(const ADPCM_WavInfo &info);
// Such a stream: format, channels, rate, bits, block align, data, duration.
std::string describeFramedStream(const std::string &path, const ADPCM_WavInfo &info, const StreamFacts &facts);
std::string describeFramedStreamJson(const std::string &path, const ADPCM_WavInfo &info, const StreamFacts &facts);

// "0.500 s" style duration of `frames` at `sampleRate`, millisecond precision.
std::string formatDuration(uint64_t frames, uint32_t sampleRate);

}  // namespace adpcmdec_tool
