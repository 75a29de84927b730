// SPDX-License-Identifier: MIT
#include "decode_driver.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "adpcmdec_vorn.h"
#include "byte_order.h"

namespace adpcmdec_tool {
namespace {

// The input buffer; the library sizes the output buffer for it.
constexpr uint32_t kInputBufferSize = 16384;

std::optional<uint64_t> totalFrames(const DecodeJob &job) {
    std::optional<uint64_t> total;
    if (job.dataBytes) total = job.layout.framesInData(*job.dataBytes);
    if (job.lastFrame) total = total ? std::min(*total, *job.lastFrame) : *job.lastFrame;
    return total;
}

// Reads and drops `n` bytes, for input that cannot seek (a pipe).
uint64_t discard(std::FILE *in, uint64_t n, std::vector<uint8_t> &scratch) {
    uint64_t done = 0;
    while (done < n) {
        const auto step = static_cast<std::size_t>(std::min<uint64_t>(scratch.size(), n - done));
        const std::size_t got = std::fread(scratch.data(), 1, step, in);
        done += got;
        if (got < step) break;
    }
    return done;
}

ADPCM_FormatInfo describe(const WaveFormat &f, const std::vector<uint16_t> &extra) {
    ADPCM_FormatInfo info{};
    info.formatTag = f.formatTag;
    info.channels = f.channels;
    info.sampleRate = f.sampleRate;
    info.blockAlign = f.blockAlign;
    info.bitsPerSample = f.bitsPerSample;
    info.extraSize = static_cast<uint16_t>(std::min<std::size_t>(f.extra.size(), 0xFFFF));
    info.extraData = extra.empty() ? nullptr : extra.data();
    return info;
}

}  // namespace

std::optional<uint64_t> plannedFrames(const DecodeJob &job) {
    const std::optional<uint64_t> total = totalFrames(job);
    if (!total) return std::nullopt;
    if (*total <= job.range.startFrame) return 0;
    const uint64_t left = *total - job.range.startFrame;
    return job.range.frameCount ? std::min(left, *job.range.frameCount) : left;
}

DecodeResult decodeStream(std::FILE *in, const DecodeJob &job, PcmSink &sink) {
    using Status = DecodeResult::Status;
    DecodeResult result;
    const WaveFormat &f = job.stream->format;
    const std::vector<uint16_t> extra = extraWords(f.extra);
    const ADPCM_FormatInfo info = describe(f, extra);

    uint32_t outBufSize = 0, stateSize = 0;
    if (ADPCM_GetDecBufferSize(kInputBufferSize, &outBufSize, &stateSize) == 0) {
        result.status = Status::DecoderRefused;
        return result;
    }
    std::vector<void *> stateMem((stateSize + sizeof(void *) - 1) / sizeof(void *));  // pointer-aligned
    ADPCM_DecState *st = ADPCM_InitDecoder(stateMem.data(), &info);
    if (st == nullptr) {
        result.status = Status::DecoderRefused;
        return result;
    }

    // Stop at the fact count as well as at the range's end.
    std::optional<uint64_t> endFrame;
    if (job.range.frameCount) endFrame = job.range.startFrame + *job.range.frameCount;
    if (job.lastFrame) endFrame = endFrame ? std::min(*endFrame, *job.lastFrame) : *job.lastFrame;
    if (endFrame && *endFrame <= job.range.startFrame) return result;

    std::vector<uint8_t> inBuf(kInputBufferSize);
    std::vector<int16_t> pcm(outBufSize / sizeof(int16_t));
    const unsigned channels = f.channels;

    // Start at the block that holds the first wanted sample.
    const uint64_t fpb = job.layout.framesPerBlock();
    const uint64_t startBlock = job.range.startFrame / fpb;
    const uint64_t skipBytes = startBlock * job.layout.blockAlign;
    uint64_t frame = startBlock * fpb;  // the frame the next decoded sample belongs to
    if (skipBytes > 0) {
        if (job.dataBytes && skipBytes >= *job.dataBytes) {
            result.dataBytesRead = *job.dataBytes;
            return result;
        }
        bool sought = false;
        if (job.inputSeekable && skipBytes <= static_cast<uint64_t>(std::numeric_limits<long>::max()))
            sought = std::fseek(in, static_cast<long>(skipBytes), SEEK_CUR) == 0;
        if (sought) {
            result.dataBytesRead = skipBytes;
        } else {
            result.dataBytesRead = discard(in, skipBytes, inBuf);
            if (std::ferror(in)) {
                result.status = Status::ReadFailed;
                return result;
            }
            if (result.dataBytesRead < skipBytes) {
                result.endedEarly = job.dataBytes.has_value();
                return result;
            }
        }
        ADPCM_FlushDecoder(st);
    }

    std::size_t held = 0;  // unconsumed bytes kept at the front of inBuf
    for (;;) {
        std::size_t want = inBuf.size() - held;
        if (job.dataBytes) want = static_cast<std::size_t>(std::min<uint64_t>(want, *job.dataBytes - result.dataBytesRead));
        const std::size_t got = want > 0 ? std::fread(inBuf.data() + held, 1, want, in) : 0;
        if (got < want) {
            if (std::ferror(in)) {
                result.status = Status::ReadFailed;
                return result;
            }
            result.endedEarly = job.dataBytes.has_value();
        }
        result.dataBytesRead += got;
        const std::size_t avail = held + got;
        uint32_t outSize = outBufSize;
        const uint32_t used = ADPCM_Decode(st, inBuf.data(), static_cast<uint32_t>(avail), pcm.data(), &outSize);

        // Keep the frames inside [startFrame, endFrame).
        const uint64_t frames = outSize / sizeof(int16_t) / channels;
        uint64_t first = 0, last = frames;
        if (frame < job.range.startFrame) first = std::min(frames, job.range.startFrame - frame);
        if (endFrame && frame + last > *endFrame) last = *endFrame > frame ? *endFrame - frame : 0;
        frame += frames;
        if (last > first) {
            int16_t *from = pcm.data() + first * channels;
            const auto count = static_cast<std::size_t>((last - first) * channels);
            samplesToLittleEndian(from, count);
            if (!sink.write(from, count)) {
                result.status = Status::WriteFailed;
                return result;
            }
            result.framesWritten += last - first;
        }
        if (endFrame && frame >= *endFrame) break;

        held = avail - used;
        std::memmove(inBuf.data(), inBuf.data() + used, held);
        if (got == 0 && used == 0) break;  // what is left is an incomplete header or unit
    }
    return result;
}

}  // namespace adpcmdec_tool
