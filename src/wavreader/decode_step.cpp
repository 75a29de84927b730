// SPDX-License-Identifier: MIT
#include "decode_step.h"

#include "adpcmdec_vorn.h"
#include "data_end.h"
#include "engine/compact_build.h"
#include "fact_settling.h"
#include "lane_group.h"

namespace adpcmdec_wav {
namespace {

// Input bytes offered to one decode call, so that four times as many fit
// the decoder's 32-bit output size.
constexpr uint32_t kLargestCall = 1u << 28;

Step fail(ADPCM_WavReader &r, int32_t error) {
    r.lastError = error;
    return Step::Failed;
}

// The data ends at input offset `endOffset`.
Step endAt(ADPCM_WavReader &r, uint64_t endOffset) {
    learnDataEnd(r, endOffset);
    return Step::End;
}

}  // namespace

Step decodeStep(ADPCM_WavReader &r, int16_t *out, size_t want, size_t &direct) {
    const ADPCM_WavInfo &info = r.info;
    uint64_t feedEnd = r.dataEnd;
    if (r.factPending) {
        const uint64_t factStart = factBlockStart(r);
        if (r.input.position() == factStart) {
            const int32_t err = settleFact(r);
            if (err != ADPCM_WAV_OK) return fail(r, err);
            if (r.position >= r.endFrame) return Step::End;
        } else {
            feedEnd = factStart;  // stop there to look ahead first
        }
        if (!r.factPending) feedEnd = r.dataEnd;
    }
    size_t ready = r.input.ready(feedEnd);
    const auto refill =
        static_cast<size_t>(refillBytes(r.groupBlocks, r.layout.blockAlign, r.input.readsAheadFreely()));
    if (ready < refill && !r.input.atEnd()) {
        const int32_t err = r.input.fill(refill, feedEnd);
        if (err != ADPCM_WAV_OK) return fail(r, err);
        ready = r.input.ready(feedEnd);
    }
    // (An empty window is the end as a short one is, below.)
    ADPCM_DecState *dec = decoderOf(r);
    const uint32_t stageSamples = r.stageSamples;
    const uint32_t channels = info.channels;
    const uint32_t frameBytes = 2 * channels;
    const uint32_t blockFrames = r.layout.framesPerBlock;
    const uint32_t blockAlign = r.layout.blockAlign;
    const uint64_t at = r.input.position() - info.dataOffset;  // data bytes before the window
    const auto intoBlock = static_cast<uint32_t>(at % blockAlign);
    const uint32_t callLimit = ready < kLargestCall ? static_cast<uint32_t>(ready) : kLargestCall;
    auto capped = [&](uint64_t bytes) { return bytes < callLimit ? static_cast<uint32_t>(bytes) : callLimit; };
    // The frames a request takes straight from the decoder: what its room
    // holds (within the decoder's 32-bit output size), up to the end.
    uint32_t outFrames = kLargestCall / frameBytes;
    if (want < outFrames) outFrames = static_cast<uint32_t>(want);
    uint32_t room = outFrames;
    if (r.endFrame - r.position < room) room = static_cast<uint32_t>(r.endFrame - r.position);
    const bool straight = out != nullptr && r.decodedFrame == r.position;

    // A compact reader's stage holds little: whatever the window holds that
    // fits the request goes straight to the caller, from any unit on. The
    // compact build's readers all do so, and leave out the lane groups
    // below (code for vector back-ends that a microcontroller has not).
    if (straight && (ADPCMDEC_COMPACT || r.compact)) {
        // The decoder takes no more whole headers and units than the room
        // holds the frames of, so the window is offered whole.
        uint32_t outBytes = room * frameBytes;
        const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), callLimit, out, &outBytes);
        if (used > 0) {
            r.input.consume(used);
            direct = outBytes / frameBytes;
            r.decodedFrame += direct;
            return Step::Progress;
        }
    }

    // Else whole blocks straight to the caller when the request holds enough
    // of them for the decoder's block-parallel code.
    if (straight && !(ADPCMDEC_COMPACT || r.compact) && intoBlock == 0) {
        uint64_t blocks = room / blockFrames;
        // The decoder takes no more input than a quarter of the output room
        // (in bytes) however few samples the input yields: offered the room
        // of the blocks' frames alone, it would stop inside the last block
        // and leave its rest to a call of its own, out of the vector code.
        uint32_t outBytes = outFrames * frameBytes;
        if (blocks > outBytes / 4 / blockAlign) blocks = outBytes / 4 / blockAlign;
        const uint64_t groupBlocks = r.groupBlocks;
        const bool large = blocks > 0 && blocks * blockFrames * channels >= stageSamples;
        // Whole lane groups only: a part group costs the decoder as much as
        // a full one, and the blocks left over go to the stage in one.
        if (!large) blocks = blocks / groupBlocks * groupBlocks;
        if (large || blocks > 0) {
            const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), capped(blocks * blockAlign), out, &outBytes);
            const uint32_t produced = outBytes / frameBytes;
            r.input.consume(used);
            r.decodedFrame += produced;
            if (used > 0 || produced > 0) {
                direct = produced;
                return Step::Progress;
            }
        }
    }

    // Else to the stage: one lane group (as many whole blocks of it as the
    // stage holds), or the rest of the block the decoder is in, so that the
    // next call starts on a block. The compact build, without lane groups,
    // offers the window whole: the decoder stops where the stage is full.
    uint32_t feed = kLargestCall;
    if (ADPCMDEC_COMPACT) {
        // feed as it is
    } else if (intoBlock != 0) {
        feed = blockAlign - intoBlock;
    } else if (blockFrames * channels <= stageSamples && blockAlign <= stageSamples / 2) {
        uint32_t blocks = stageSamples / (blockFrames * channels);
        if (blocks > stageSamples / 2 / blockAlign) blocks = stageSamples / 2 / blockAlign;  // a quarter of the room
        if (blocks > r.groupBlocks) blocks = r.groupBlocks;
        feed = blocks * blockAlign;
    }
    uint32_t outBytes = stageSamples * 2;
    const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), capped(feed), stageOf(r), &outBytes);
    const uint32_t produced = outBytes / frameBytes;
    r.input.consume(used);
    // What is left is an incomplete header or unit: the end. Short of a
    // header or unit (at most 14 bytes), the window was filled above (below
    // kRefillBytes) as far as the input or the data goes, as every window
    // holds more.
    static_assert(kSmallestWindow >= 14 && kRefillBytes >= 14);
    if (used == 0 && produced == 0) return endAt(r, r.input.position() + ready);
    // The frames before the position (a seek's target inside the block) and
    // at or after the end (a fact count's trim) stay out.
    const uint64_t from = r.decodedFrame;
    r.decodedFrame += produced;
    const uint64_t keepFrom = r.position > from ? r.position : from;
    const uint64_t keepTo = r.endFrame < r.decodedFrame ? r.endFrame : r.decodedFrame;
    r.stageHead = r.stageTail = 0;
    if (keepTo > keepFrom) {
        r.stageHead = static_cast<uint32_t>(keepFrom - from) * channels;
        r.stageTail = static_cast<uint32_t>(keepTo - from) * channels;
    }
    return Step::Progress;
}

}  // namespace adpcmdec_wav
