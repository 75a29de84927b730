// SPDX-License-Identifier: MIT
// The reference reader: what reads and seeks on a WAVE file must give,
// worked out from how the file was built and never by reading it. Each
// block of the data the file holds is decoded on its own (a block needs
// nothing from the one before), in one decoder call; the stream is those
// frames in order, cut to the fact count only when the count falls inside
// the last block that yields frames. A read hands out the next frames of
// it, a seek goes to any frame from 0 to the count (the count itself is the
// end), and input that cannot seek goes forward only, to the end when a seek
// is past it unless the header alone shows that. Nothing here knows how the
// library buffers, looks ahead or learns where the data ends; the library's
// reader must give what this gives on every input.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "adpcmdec_wav.h"
#include "reader_support.h"
#include "wav_bytes.h"

namespace reader_testing {

// How a test file is made: a fmt chunk, optionally a fact chunk, the data
// chunk (whose size field may claim more than the file holds, or be a
// streaming writer's 0 or 0xFFFFFFFF) and chunks after it.
struct Recipe {
    tool_testing::FmtFields fmt;
    tool_testing::Bytes data;           // the data bytes the file holds
    std::optional<uint32_t> sizeField;  // the data chunk's size field; none: data.size()
    std::optional<uint32_t> fact;       // a fact chunk's count; none: no fact chunk
    std::vector<tool_testing::Chunk> after;

    bool streaming() const { return sizeField && (*sizeField == 0 || *sizeField == 0xFFFFFFFFu); }

    tool_testing::Bytes file() const {
        std::vector<tool_testing::Chunk> chunks{tool_testing::fmtChunk(fmt)};
        if (fact) chunks.push_back(tool_testing::factChunk(*fact));
        chunks.push_back({"data", data, sizeField});
        chunks.insert(chunks.end(), after.begin(), after.end());
        return tool_testing::riffWave(chunks);
    }
    // Offset of the first data byte: the RIFF header, the fmt and fact
    // chunks and the data chunk's header.
    uint64_t dataOffset() const {
        const uint64_t fmtBody = 18 + fmt.extra.size();
        return 12 + 8 + fmtBody + (fmtBody & 1) + (fact ? 12 : 0) + 8;
    }
};

// What the file holds: the frames in order, their count, what the reader's
// counts must be once it has read to the end.
struct ReferenceStream {
    std::vector<int16_t> samples;  // interleaved, cut to the count
    unsigned channels = 1;
    uint64_t frames = 0;     // the count: the fact count where it trims
    uint64_t untrimmed = 0;  // every block's frames
    uint64_t lastBlock = 0;  // the first frame of the last block that yields frames
    uint64_t dataBytes = 0;  // data bytes the file holds
    uint32_t warnings = 0;
    // The frames the data chunk's size claims (as if they were all there);
    // a streaming size claims any frame an input could hold.
    uint64_t claimedFrames = UINT64_MAX / 2;

    explicit ReferenceStream(const Recipe &recipe) {
        const tool_testing::Bytes file = recipe.file();
        const uint64_t offset = recipe.dataOffset();
        const uint64_t inFile = file.size() - offset;
        const bool streaming = recipe.streaming();
        const uint64_t claimed = recipe.sizeField.value_or(static_cast<uint32_t>(recipe.data.size()));
        dataBytes = streaming ? inFile : std::min<uint64_t>(claimed, inFile);
        channels = recipe.fmt.channels;
        const uint16_t align = recipe.fmt.blockAlign;

        for (uint64_t b = 0; b < dataBytes; b += align) {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(align, dataBytes - b));
            const auto from = file.begin() + static_cast<std::ptrdiff_t>(offset + b);
            const std::vector<int16_t> block = oneCallDecode(recipe.fmt, {from, from + static_cast<std::ptrdiff_t>(n)});
            if (block.empty()) continue;
            lastBlock = untrimmed;
            untrimmed += block.size() / channels;
            samples.insert(samples.end(), block.begin(), block.end());
        }
        frames = untrimmed;
        // A streaming writer's fact of 0 is a placeholder, not a count.
        const bool factCounts = recipe.fact && !(streaming && *recipe.fact == 0);
        bool factIgnored = false;
        if (factCounts) {
            const uint64_t fact = *recipe.fact;
            const bool trims = untrimmed == 0 ? fact == 0 : lastBlock < fact && fact <= untrimmed;
            if (trims) frames = fact;
            factIgnored = !trims;
        }
        samples.resize(frames * channels);

        const tool_testing::Bytes zeros(align, 0);
        const uint64_t wholeBlock = oneCallDecode(recipe.fmt, zeros).size() / channels;
        if (!streaming) {
            claimedFrames = 0;
            for (uint64_t b = 0; b < claimed; b += align) {
                const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(align, claimed - b));
                claimedFrames += oneCallDecode(recipe.fmt, tool_testing::Bytes(n, 0)).size() / channels;
            }
        }
        const uint64_t declared = recipe.fmt.extra.size() >= 2 ? tool_testing::getLe16(recipe.fmt.extra.data()) : 0;
        warnings = (streaming ? ADPCM_WAV_WARN_SIZE_UNKNOWN : 0u) |
                   (!streaming && claimed > dataBytes ? ADPCM_WAV_WARN_CUT_SHORT : 0u) |
                   (dataBytes % align != 0 ? ADPCM_WAV_WARN_PARTIAL_BLOCK : 0u) |
                   (factIgnored ? ADPCM_WAV_WARN_FACT_IGNORED : 0u) |
                   (declared != 0 && declared != wholeBlock ? ADPCM_WAV_WARN_FRAMES_PER_BLOCK : 0u);
    }
};

// Reads and seeks on a ReferenceStream.
class ReferenceReader {
public:
    ReferenceReader(const ReferenceStream &stream, bool canSeek) : s_(stream), canSeek_(canSeek) {}

    uint64_t position() const { return position_; }

    // The frames a read of `n` frames gives, interleaved; the position moves
    // past them.
    std::vector<int16_t> read(uint64_t n) {
        const uint64_t take = std::min(n, s_.frames - position_);
        const auto from = s_.samples.begin() + static_cast<std::ptrdiff_t>(position_ * s_.channels);
        position_ += take;
        return {from, from + static_cast<std::ptrdiff_t>(take * s_.channels)};
    }

    // What a seek to `target` returns. A refused seek leaves the position,
    // except that on input that cannot seek one past the end goes to the end
    // unless the frame is beyond what the data chunk claims.
    int32_t seek(uint64_t target) {
        if (target > s_.frames) {
            if (!canSeek_ && target <= s_.claimedFrames) position_ = s_.frames;
            return ADPCM_WAV_ERR_SEEK_PAST_END;
        }
        if (!canSeek_ && target < position_) return ADPCM_WAV_ERR_SEEK_BACKWARD;
        position_ = target;
        return ADPCM_WAV_OK;
    }

private:
    const ReferenceStream &s_;
    bool canSeek_;
    uint64_t position_ = 0;
};

}  // namespace reader_testing
