// SPDX-License-Identifier: MIT
// Reads a range of frames through libadpcmdec_wav and hands them on as
// little-endian PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "adpcmdec_wav.h"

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
    // Positions from the end of input whose length shows only at its end
    // (a pipe): the stream is read to its end and only the frames that the
    // range may still want are kept.
    std::optional<uint64_t> startBeforeEnd;  // the range starts this many frames before the end (startFrame is 0)
    std::optional<uint64_t> stopBeforeEnd;   // it stops this many frames before the end
    std::optional<uint64_t> endFrame;        // with startBeforeEnd: it stops at this frame ('=' position)
    bool countsFromEnd() const { return startBeforeEnd || stopBeforeEnd; }
};

struct DecodeResult {
    enum class Status { Ok, ReadFailed, WriteFailed } status = Status::Ok;
    int32_t readerError = ADPCM_WAV_OK;  // with ReadFailed: the reader's error code
    uint64_t framesWritten = 0;
    bool startBeyondEnd = false;        // the seek to the start found the stream shorter
    std::optional<uint64_t> streamEnd;  // the frame count, when reading reached the end
};

// Samples per channel the range yields of a stream of `total` frames
// (none: not known before the end).
std::optional<uint64_t> plannedFrames(std::optional<uint64_t> total, const DecodeRange &range);

// Seeks the reader to the range's start and passes its frames to `sink`.
DecodeResult decodeStream(ADPCM_WavReader *reader, unsigned channels, const DecodeRange &range, PcmSink &sink);

}  // namespace adpcmdec_tool
