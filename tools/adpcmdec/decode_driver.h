// SPDX-License-Identifier: MIT
// Drives libadpcmdec_vorn over the data chunk the way a media host does:
// one input buffer sized through the library, unconsumed bytes offered
// again first, a flush after repositioning to a block start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "block_layout.h"
#include "wav_format.h"

namespace adpcmdec_tool {

// Receives decoded PCM, interleaved, already little-endian.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual bool write(const int16_t *samples, std::size_t count) = 0;
};

struct DecodeRange {
    uint64_t startFrame = 0;
    std::optional<uint64_t> frameCount;  // none: to the end
};

struct DecodeJob {
    const WaveStream *stream = nullptr;
    BlockLayout layout;
    std::optional<uint64_t> dataBytes;  // bytes to read from the data chunk; none: to the end of input
    std::optional<uint64_t> lastFrame;  // total samples per channel the stream holds (fact), if known
    DecodeRange range;
    bool inputSeekable = false;
};

struct DecodeResult {
    enum class Status { Ok, DecoderRefused, ReadFailed, WriteFailed } status = Status::Ok;
    uint64_t framesWritten = 0;
    uint64_t dataBytesRead = 0;  // including bytes skipped to reach the start
    bool endedEarly = false;     // input ended before `dataBytes`
};

// Samples per channel the job will write if the input holds `dataBytes`.
std::optional<uint64_t> plannedFrames(const DecodeJob &job);

// Decodes from `in`, positioned at the start of the data chunk.
DecodeResult decodeStream(std::FILE *in, const DecodeJob &job, PcmSink &sink);

}  // namespace adpcmdec_tool
