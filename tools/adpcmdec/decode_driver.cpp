// SPDX-License-Identifier: MIT
#include "decode_driver.h"

#include <vector>

#include "byte_order.h"

namespace adpcmdec_tool {
namespace {

constexpr std::size_t kFramesPerRead = 4096;

}  // namespace

std::optional<uint64_t> plannedFrames(std::optional<uint64_t> total, const DecodeRange &range) {
    if (!total) return range.frameCount && *range.frameCount == 0 ? std::optional<uint64_t>(0) : std::nullopt;
    if (*total <= range.startFrame) return 0;
    const uint64_t left = *total - range.startFrame;
    return range.frameCount && *range.frameCount < left ? *range.frameCount : left;
}

DecodeResult decodeStream(ADPCM_WavReader *reader, unsigned channels, const DecodeRange &range, PcmSink &sink) {
    using Status = DecodeResult::Status;
    DecodeResult result;
    if (range.frameCount && *range.frameCount == 0) return result;
    if (range.startFrame > 0) {
        const int32_t err = ADPCM_WavSeekFrame(reader, range.startFrame);
        if (err == ADPCM_WAV_ERR_SEEK_PAST_END) {
            result.startBeyondEnd = true;
            return result;
        }
        if (err != ADPCM_WAV_OK) {
            result.status = Status::ReadFailed;
            result.readerError = err;
            return result;
        }
    }
    std::vector<int16_t> pcm(kFramesPerRead * channels);
    uint64_t left = range.frameCount.value_or(UINT64_MAX);
    while (left > 0) {
        const std::size_t want = left < kFramesPerRead ? static_cast<std::size_t>(left) : kFramesPerRead;
        const std::size_t got = ADPCM_WavReadFrames(reader, pcm.data(), want);
        if (got > 0) {
            samplesToLittleEndian(pcm.data(), got * channels);
            if (!sink.write(pcm.data(), got * channels)) {
                result.status = Status::WriteFailed;
                return result;
            }
            result.framesWritten += got;
            left -= got;
        }
        if (got < want) {
            result.readerError = ADPCM_WavLastError(reader);
            if (result.readerError != ADPCM_WAV_OK) result.status = Status::ReadFailed;
            break;
        }
    }
    return result;
}

}  // namespace adpcmdec_tool
