// SPDX-License-Identifier: MIT
#include "decode_driver.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "adpcmdec_vorn.h"
#include "byte_order.h"

namespace adpcmdec_tool {
namespace {

// Frames per read: the decoder's full-speed input (ADPCM_FULL_SPEED_BLOCKS
// whole blocks), which the reader decodes straight into the buffer; at
// least 4096, and no more than 2^17 (the reader's 64 KiB window decodes to
// at most that many samples a call).
std::size_t framesPerRead(const ADPCM_WavReader *reader) {
    ADPCM_WavInfo info{};
    std::size_t frames = 4096;
    if (ADPCM_WavGetInfo(reader, &info) == ADPCM_WAV_OK)
        frames = std::clamp<std::size_t>(std::size_t{ADPCM_FULL_SPEED_BLOCKS} * info.framesPerBlock, 4096, 1u << 17);
    return frames;
}

}  // namespace

std::optional<uint64_t> plannedFrames(std::optional<uint64_t> total, const DecodeRange &range) {
    if (range.frameCount && *range.frameCount == 0) return 0;
    if (!total || range.countsFromEnd()) return std::nullopt;
    if (*total <= range.startFrame) return 0;
    const uint64_t left = *total - range.startFrame;
    return range.frameCount && *range.frameCount < left ? *range.frameCount : left;
}

namespace {

// The frames of a range that counts from an end not known yet, held back
// only as long as the range may still want them: with the start N frames
// before the end, the last N frames (below an '=' end); with only the stop
// M frames before the end, M frames of delay. The rest goes to the sink as
// soon as it is certain.
class TailWindow {
public:
    TailWindow(const DecodeRange &range, unsigned channels, PcmSink &sink)
        : range_(range), channels_(channels), sink_(sink), position_(range.startFrame) {}

    // The next `frames` frames of the stream.
    bool add(const int16_t *samples, std::size_t frames) {
        uint64_t keep = frames;
        if (range_.endFrame)
            keep = position_ >= *range_.endFrame ? 0 : std::min<uint64_t>(keep, *range_.endFrame - position_);
        if (keep > 0) {
            held_.emplace_back(samples, samples + keep * channels_);
            heldFrames_ += keep;
        }
        position_ += frames;
        if (range_.startBeforeEnd) {
            // Whole reads that lie before the last N frames can no longer be wanted.
            while (!held_.empty() && heldFrames_ - framesOf(held_.front()) >= *range_.startBeforeEnd) drop();
            return true;
        }
        // Frames at least M before the current end lie before the final one.
        while (!held_.empty() && heldFrames_ - framesOf(held_.front()) >= *range_.stopBeforeEnd) {
            if (!emit(held_.front(), 0, framesOf(held_.front()))) return false;
            drop();
        }
        return true;
    }

    // The end is at the current position: the frames the range wants.
    bool finish() {
        const uint64_t end = position_;
        uint64_t first = range_.startFrame, last = end;  // [first, last) of the stream
        if (range_.startBeforeEnd) first = end > *range_.startBeforeEnd ? end - *range_.startBeforeEnd : 0;
        if (range_.endFrame) last = std::min(last, *range_.endFrame);
        if (range_.frameCount) last = std::min(last, first + std::min(*range_.frameCount, UINT64_MAX - first));
        if (range_.stopBeforeEnd) last = std::min(last, end > *range_.stopBeforeEnd ? end - *range_.stopBeforeEnd : 0);
        uint64_t at = heldStart();
        for (const std::vector<int16_t> &piece : held_) {
            const uint64_t n = framesOf(piece);
            const uint64_t from = std::max(first, at), to = std::min(last, at + n);
            if (from < to && !emit(piece, from - at, to - from)) return false;
            at += n;
        }
        held_.clear();
        heldFrames_ = 0;
        return true;
    }

    uint64_t framesWritten() const { return written_; }

private:
    uint64_t framesOf(const std::vector<int16_t> &piece) const { return piece.size() / channels_; }
    // The position of the first held frame: the held frames end at the
    // position reached, or at the '=' end.
    uint64_t heldStart() const {
        const uint64_t heldEnd = range_.endFrame ? std::min(position_, *range_.endFrame) : position_;
        return heldEnd - heldFrames_;
    }
    void drop() {
        heldFrames_ -= framesOf(held_.front());
        held_.pop_front();
    }
    bool emit(const std::vector<int16_t> &piece, uint64_t from, uint64_t count) {
        written_ += count;
        return sink_.write(piece.data() + from * channels_, static_cast<std::size_t>(count * channels_));
    }

    const DecodeRange &range_;
    unsigned channels_;
    PcmSink &sink_;
    uint64_t position_;  // of the next frame read
    std::deque<std::vector<int16_t>> held_;
    uint64_t heldFrames_ = 0;
    uint64_t written_ = 0;
};

// Forwards frames to the sink as they come, counting them.
class DirectSink {
public:
    DirectSink(unsigned channels, PcmSink &sink) : channels_(channels), sink_(sink) {}
    bool add(const int16_t *samples, std::size_t frames) {
        written_ += frames;
        return sink_.write(samples, frames * channels_);
    }
    uint64_t framesWritten() const { return written_; }

private:
    unsigned channels_;
    PcmSink &sink_;
    uint64_t written_ = 0;
};

}  // namespace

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
    // A range counted from the end reads the whole stream; the window keeps
    // what it needs.
    TailWindow window(range, channels, sink);
    DirectSink direct(channels, sink);
    const bool tail = range.countsFromEnd();
    const std::size_t perRead = framesPerRead(reader);
    std::vector<int16_t> pcm(perRead * channels);
    uint64_t left = tail ? UINT64_MAX : range.frameCount.value_or(UINT64_MAX);
    uint64_t position = range.startFrame;
    while (left > 0) {
        const std::size_t want = left < perRead ? static_cast<std::size_t>(left) : perRead;
        const std::size_t got = ADPCM_WavReadFrames(reader, pcm.data(), want);
        if (got > 0) {
            samplesToLittleEndian(pcm.data(), got * channels);
            if (!(tail ? window.add(pcm.data(), got) : direct.add(pcm.data(), got))) {
                result.status = Status::WriteFailed;
                break;
            }
            left -= got;
            position += got;
        }
        if (got < want) {
            result.readerError = ADPCM_WavLastError(reader);
            if (result.readerError != ADPCM_WAV_OK) {
                result.status = Status::ReadFailed;
                break;
            }
            result.streamEnd = position;
            if (tail && !window.finish()) result.status = Status::WriteFailed;
            break;
        }
    }
    result.framesWritten = tail ? window.framesWritten() : direct.framesWritten();
    return result;
}

}  // namespace adpcmdec_tool
