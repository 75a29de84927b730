// SPDX-License-Identifier: MIT
// Reading and seeking by frame. The decoder is fed straight from the input
// window, in calls of whole blocks wherever it can be: its output goes
// straight to the caller when the request holds enough whole blocks and
// starts where the decoder is, else to the stage, which also drops the
// leading frames of a block after a seek and the padding after the last
// frame.
#include <cstring>

#include "adpcmdec_vorn.h"
#include "engine/back_ends.h"
#include "fact_rule.h"
#include "reader_state.h"

namespace adpcmdec_wav {
namespace {

// The input window is topped up below this many bytes: enough for the
// stage's whole blocks at the usual block sizes, and little to move to the
// front of the buffer before the next read.
constexpr size_t kRefillBytes = 8192;
// Input bytes offered to one decode call, so that four times as many fit
// the decoder's 32-bit output size.
constexpr uint32_t kLargestCall = 1u << 28;
// Channel-blocks (blocks times channels) of one lane group: the decoder's
// vector code decodes eight side by side (or two or four groups of four),
// and a call with a part group costs per sample more than the copy out of
// the stage. Requests are decoded straight into in whole groups.
constexpr uint64_t kDirectChannelBlocks = adpcmdec_vorn::kWidestLaneGroup;

static_assert(kStageSamples % 2 == 0, "the stage must hold whole stereo frames");
// The decoder needs room for its largest unit (14 bytes, four output bytes
// per input byte).
static_assert(kStageSamples * 2 >= 56);

ADPCM_DecState *decoderOf(ADPCM_WavReader &r) { return reinterpret_cast<ADPCM_DecState *>(r.decoder); }

enum class Step { Progress, End, Failed };

Step fail(ADPCM_WavReader &r, int32_t error) {
    r.lastError = error;
    return Step::Failed;
}

// The data turns out to end at input offset `endOffset`: the counts that the
// open could not know become final.
void learnDataEnd(ADPCM_WavReader &r, uint64_t endOffset) {
    if (r.framesExact) return;
    ADPCM_WavInfo &info = r.info;
    const uint64_t present = endOffset - info.dataOffset;
    info.dataBytes = present;
    r.dataEnd = endOffset;
    if (info.dataBytesClaimed != kUnknown && present < info.dataBytesClaimed) info.warnings |= ADPCM_WAV_WARN_CUT_SHORT;
    if (present % r.layout.blockAlign != 0) info.warnings |= ADPCM_WAV_WARN_PARTIAL_BLOCK;
    uint64_t frames = r.layout.framesInData(present);
    if (r.factPending || r.factTrims) {
        const FrameCount count = countFrames(r.layout, present, true, info.factFrames);
        if (count.factIgnored) info.warnings |= ADPCM_WAV_WARN_FACT_IGNORED;
        r.factTrims = !count.factIgnored;
        frames = count.frames;
    }
    r.factPending = false;
    info.frames = frames;
    r.endFrame = frames;
    r.framesExact = true;
}

// With the input at the start of the block that the fact count falls in:
// does the data end inside it? Looks ahead one block and one more block
// header at most: bytes after the block count only if they yield a frame.
int32_t resolveFact(ADPCM_WavReader &r) {
    const size_t enough = r.layout.blockAlign + size_t{r.layout.headerBytes};
    const int32_t err = r.input.fill(enough, r.dataEnd);
    if (err != ADPCM_WAV_OK) return err;
    const size_t ready = r.input.ready(r.dataEnd);
    if (ready >= enough) {
        r.factPending = false;
        r.info.warnings |= ADPCM_WAV_WARN_FACT_IGNORED;
        return ADPCM_WAV_OK;
    }
    learnDataEnd(r, r.input.position() + ready);
    return ADPCM_WAV_OK;
}

bool atDataEnd(const ADPCM_WavReader &r, size_t ready) {
    return r.input.atEnd() || (r.dataEnd != kUnknown && r.input.position() + ready >= r.dataEnd);
}

// One decode call, to `out` (room for `want` frames) or to the stage.
// `direct` gets the frames written to `out`.
Step decodeStep(ADPCM_WavReader &r, int16_t *out, size_t want, size_t &direct) {
    const ADPCM_WavInfo &info = r.info;
    uint64_t feedEnd = r.dataEnd;
    if (r.factPending) {
        const uint64_t factStart = info.dataOffset + r.factBlock * r.layout.blockAlign;
        if (r.input.position() == factStart) {
            const int32_t err = resolveFact(r);
            if (err != ADPCM_WAV_OK) return fail(r, err);
            if (r.position >= r.endFrame) return Step::End;
        } else {
            feedEnd = factStart;  // stop there to look ahead first
        }
        if (!r.factPending) feedEnd = r.dataEnd;
    }
    size_t ready = r.input.ready(feedEnd);
    if (ready < kRefillBytes && !r.input.atEnd()) {
        const int32_t err = r.input.fill(kRefillBytes, feedEnd);
        if (err != ADPCM_WAV_OK) return fail(r, err);
        ready = r.input.ready(feedEnd);
    }
    if (ready == 0) {
        learnDataEnd(r, r.input.position());
        return Step::End;
    }
    ADPCM_DecState *dec = decoderOf(r);
    const uint64_t frameBytes = 2u * info.channels;
    const uint64_t blockFrames = r.layout.framesPerBlock;
    const uint64_t blockAlign = r.layout.blockAlign;
    const uint64_t intoBlock = (r.input.position() - info.dataOffset) % blockAlign;
    auto capped = [&](uint64_t bytes) {
        const uint64_t n = bytes < ready ? bytes : ready;
        return static_cast<uint32_t>(n < kLargestCall ? n : kLargestCall);
    };

    // Whole blocks straight to the caller when the request holds enough of
    // them for the decoder's block-parallel code.
    if (r.decodedFrame == r.position && intoBlock == 0) {
        uint64_t outFrames = want;
        if (outFrames > kLargestCall / frameBytes) outFrames = kLargestCall / frameBytes;
        uint64_t room = outFrames;
        if (r.endFrame - r.position < room) room = r.endFrame - r.position;
        uint64_t blocks = room / blockFrames;
        // The decoder takes no more input than a quarter of the output room
        // (in bytes) however few samples the input yields: offered the room
        // of the blocks' frames alone, it would stop inside the last block
        // and leave its rest to a call of its own, out of the vector code.
        auto outBytes = static_cast<uint32_t>(outFrames * frameBytes);
        if (blocks > outBytes / 4 / blockAlign) blocks = outBytes / 4 / blockAlign;
        const uint64_t groupBlocks = kDirectChannelBlocks / info.channels;
        const bool large = blocks > 0 && blocks * blockFrames * info.channels >= kStageSamples;
        // Whole lane groups only: a part group costs the decoder as much as
        // a full one, and the blocks left over go to the stage in one.
        if (!large) blocks = blocks / groupBlocks * groupBlocks;
        if (large || blocks > 0) {
            const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), capped(blocks * blockAlign), out, &outBytes);
            const uint64_t produced = outBytes / frameBytes;
            r.input.consume(used);
            r.decodedFrame += produced;
            if (used > 0 || produced > 0) {
                direct = static_cast<size_t>(produced);
                return Step::Progress;
            }
        }
    }

    // Else to the stage: one lane group (as many whole blocks of it as the
    // stage holds), or the rest of the block the decoder is in, so that the
    // next call starts on a block.
    uint64_t feed = kLargestCall;
    if (intoBlock != 0) {
        feed = blockAlign - intoBlock;
    } else if (blockFrames * info.channels <= kStageSamples && blockAlign <= kStageSamples / 2) {
        uint64_t blocks = kStageSamples / (blockFrames * info.channels);
        if (blocks > kStageSamples / 2 / blockAlign) blocks = kStageSamples / 2 / blockAlign;  // a quarter of the room
        if (blocks * info.channels > kDirectChannelBlocks) blocks = kDirectChannelBlocks / info.channels;
        feed = blocks * blockAlign;
    }
    uint32_t outBytes = kStageSamples * 2;
    const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), capped(feed), r.stage, &outBytes);
    const uint64_t produced = outBytes / frameBytes;
    r.input.consume(used);
    if (used == 0 && produced == 0) {
        // What is left is an incomplete header or unit: more input, or the end.
        if (atDataEnd(r, ready)) {
            learnDataEnd(r, r.input.position() + ready);
            return Step::End;
        }
        const int32_t err = r.input.fill(ready + 1, feedEnd);
        if (err != ADPCM_WAV_OK) return fail(r, err);
        if (r.input.ready(feedEnd) == ready) {
            learnDataEnd(r, r.input.position() + ready);
            return Step::End;
        }
        return Step::Progress;
    }
    uint64_t first = 0, last = produced;
    if (r.decodedFrame < r.position) first = r.position - r.decodedFrame < produced ? r.position - r.decodedFrame : produced;
    if (r.endFrame != kUnknown && r.decodedFrame + last > r.endFrame)
        last = r.endFrame > r.decodedFrame ? r.endFrame - r.decodedFrame : 0;
    r.decodedFrame += produced;
    r.stageHead = r.stageTail = 0;
    if (last > first) {
        r.stageHead = static_cast<uint32_t>(first * info.channels);
        r.stageTail = static_cast<uint32_t>(last * info.channels);
    }
    return Step::Progress;
}

// Puts the decoder at the start of block `block`.
int32_t moveToBlock(ADPCM_WavReader &r, uint64_t block) {
    const int32_t err = r.input.moveTo(r.info.dataOffset + block * r.layout.blockAlign);
    if (err != ADPCM_WAV_OK) return err;
    ADPCM_FlushDecoder(decoderOf(r));
    r.decodedFrame = block * r.layout.framesPerBlock;
    r.position = r.decodedFrame;
    r.stageHead = r.stageTail = 0;
    return ADPCM_WAV_OK;
}

// Data bytes up to and including the last byte that frame `frame` needs.
uint64_t bytesThrough(const BlockLayout &l, uint64_t frame) {
    const uint64_t block = frame / l.framesPerBlock;
    const uint64_t within = frame % l.framesPerBlock;
    uint64_t bytes = l.headerBytes;
    if (within >= l.headerFrames) bytes += (within - l.headerFrames) / l.unitFrames * l.unitBytes + l.unitBytes;
    return block * l.blockAlign + bytes;
}

// With the input moved to `offset` (past the first data byte) and no byte
// there: whether the input ends exactly at `offset`, or before it, the seek
// callback having succeeded beyond the end of the input (as fseek does).
// Looks at the byte before; leaves the input at `offset`.
int32_t inputEndsAt(ADPCM_WavReader &r, uint64_t offset, bool &endsThere) {
    int32_t err = r.input.moveTo(offset - 1);
    if (err == ADPCM_WAV_OK) err = r.input.fill(1, offset);
    endsThere = err == ADPCM_WAV_OK && r.input.ready(offset) == 1;
    if (endsThere) r.input.consume(1);
    return err;
}

// On input of unknown length: is frame `target` (or the end, when it is
// exactly there) within the data? Looks ahead at most one block from the
// decoder's position; learns where the data ends when it ends before.
// `landedBySeek`: the input was just moved by the seek callback, which may
// succeed beyond the end of the input.
int32_t checkTarget(ADPCM_WavReader &r, uint64_t target, bool landedBySeek) {
    if (r.framesExact) return target <= r.endFrame ? ADPCM_WAV_OK : ADPCM_WAV_ERR_SEEK_PAST_END;
    const uint64_t needEnd = r.info.dataOffset + bytesThrough(r.layout, target);
    const uint64_t from = r.input.position();
    if (needEnd > from) {
        const int32_t err = r.input.fill(static_cast<size_t>(needEnd - from), r.dataEnd);
        if (err != ADPCM_WAV_OK) return err;
    }
    const size_t ready = r.input.ready(r.dataEnd);
    if (from + ready >= needEnd) return ADPCM_WAV_OK;
    if (!atDataEnd(r, ready)) return ADPCM_WAV_OK;  // cannot happen: fill stops only at the end
    if (ready == 0 && landedBySeek && from > r.info.dataOffset) {
        // Nothing where the seek landed, even at the claimed end of the
        // data: the data ends there (the target is then the end or past it)
        // or before, the target's block with it.
        bool endsThere = false;
        const int32_t err = inputEndsAt(r, from, endsThere);
        if (err != ADPCM_WAV_OK) return err;
        if (!endsThere) return ADPCM_WAV_ERR_SEEK_PAST_END;
    }
    learnDataEnd(r, from + ready);
    return target <= r.endFrame ? ADPCM_WAV_OK : ADPCM_WAV_ERR_SEEK_PAST_END;
}

int32_t seekTo(ADPCM_WavReader &r, uint64_t target, bool restoring);

// Gives up a seek: back to where the reader was, when the input allows.
int32_t giveUp(ADPCM_WavReader &r, uint64_t previous, int32_t error, bool restoring) {
    if (!restoring && r.input.canSeek()) seekTo(r, previous, true);
    return error;
}

int32_t seekTo(ADPCM_WavReader &r, uint64_t target, bool restoring) {
    if (r.factPending && target / r.layout.framesPerBlock >= r.factBlock &&
        r.input.position() == r.info.dataOffset + r.factBlock * r.layout.blockAlign) {
        // The decoder is at the block the fact count falls in: settle it here.
        const int32_t err = resolveFact(r);
        if (err != ADPCM_WAV_OK) return err;
    }
    if (r.endFrame != kUnknown && target > r.endFrame) return ADPCM_WAV_ERR_SEEK_PAST_END;
    // Nor beyond what the claimed data could hold, whatever is still unknown
    // (without a size, no more than any input holds: a frame's block offset
    // would wrap).
    const uint64_t dataLimit = r.dataEnd != kUnknown ? r.dataEnd : kLargestDataEnd;
    const uint64_t dataRoom = dataLimit > r.info.dataOffset ? dataLimit - r.info.dataOffset : 0;
    if (target > r.layout.framesInData(dataRoom)) return ADPCM_WAV_ERR_SEEK_PAST_END;
    // Without a seek callback only forward: even where the bytes happen to
    // be at hand, so that what works does not depend on buffering.
    if (!r.input.canSeek() && target < r.position) return ADPCM_WAV_ERR_SEEK_BACKWARD;
    const unsigned channels = r.info.channels;
    const uint64_t perBlock = r.layout.framesPerBlock;
    const uint64_t previous = r.position;

    // Frames already staged, or later in the block the decoder is in: decode
    // on and drop (never more than a block).
    const uint64_t staged = (r.stageTail - r.stageHead) / channels;
    if (target >= r.position && target - r.position <= staged) {
        r.stageHead += static_cast<uint32_t>((target - r.position) * channels);
        r.position = target;
        return ADPCM_WAV_OK;
    }
    if (target >= r.decodedFrame && target / perBlock == r.decodedFrame / perBlock &&
        (r.framesExact || !r.input.canSeek())) {
        r.stageHead = r.stageTail = 0;
        r.position = target;
        const int32_t err = checkTarget(r, target, false);
        if (err == ADPCM_WAV_ERR_SEEK_PAST_END) r.position = r.endFrame;
        return err;
    }

    const uint64_t block = target / perBlock;
    if (!r.input.canSeek() && r.info.dataOffset + block * r.layout.blockAlign < r.input.position())
        return ADPCM_WAV_ERR_SEEK_BACKWARD;
    if (r.factPending && block >= r.factBlock) {
        // Settle the fact count first: it may put the end before the target.
        const uint64_t factStart = r.info.dataOffset + r.factBlock * r.layout.blockAlign;
        int32_t err = moveToBlock(r, r.factBlock);
        if (err == ADPCM_WAV_OK && r.input.position() == factStart && r.factBlock > 0 && r.input.canSeek() &&
            !r.input.isMemory()) {
            // Nothing there may mean only that the seek went beyond the end:
            // then the data ends before this block, and the target with it.
            err = r.input.fill(1, r.dataEnd);
            bool endsThere = true;
            if (err == ADPCM_WAV_OK && r.input.ready(r.dataEnd) == 0) err = inputEndsAt(r, factStart, endsThere);
            if (err == ADPCM_WAV_OK && !endsThere) return giveUp(r, previous, ADPCM_WAV_ERR_SEEK_PAST_END, restoring);
        }
        if (err == ADPCM_WAV_OK && r.input.position() == factStart)
            err = resolveFact(r);
        else if (err == ADPCM_WAV_OK)
            learnDataEnd(r, r.input.position());  // input without a seek callback ended on the way
        if (err != ADPCM_WAV_OK) return giveUp(r, previous, err, restoring);
        if (r.endFrame != kUnknown && target > r.endFrame) {
            if (!r.input.canSeek()) r.position = r.decodedFrame = r.endFrame;
            return giveUp(r, previous, ADPCM_WAV_ERR_SEEK_PAST_END, restoring);
        }
    }
    const uint64_t blockStart = r.info.dataOffset + block * r.layout.blockAlign;
    int32_t err = moveToBlock(r, block);
    if (err != ADPCM_WAV_OK) return giveUp(r, previous, err, restoring);
    if (r.input.position() < blockStart) {
        // Input without a seek callback ended while skipping.
        learnDataEnd(r, r.input.position());
        r.position = r.decodedFrame = r.endFrame;
        return target == r.endFrame ? ADPCM_WAV_OK : ADPCM_WAV_ERR_SEEK_PAST_END;
    }
    r.position = target;
    err = checkTarget(r, target, r.input.canSeek() && !r.input.isMemory());
    if (err != ADPCM_WAV_OK) {
        if (!r.input.canSeek() && r.endFrame != kUnknown) r.position = r.endFrame;
        return giveUp(r, previous, err, restoring);
    }
    return ADPCM_WAV_OK;
}

}  // namespace

size_t readFrames(ADPCM_WavReader &r, int16_t *out, size_t frames) {
    const unsigned channels = r.info.channels;
    size_t done = 0;
    while (done < frames) {
        if (r.stageTail > r.stageHead) {
            size_t take = (r.stageTail - r.stageHead) / channels;
            if (take > frames - done) take = frames - done;
            std::memcpy(out + done * channels, r.stage + r.stageHead, take * channels * sizeof(int16_t));
            r.stageHead += static_cast<uint32_t>(take * channels);
            r.position += take;
            done += take;
            continue;
        }
        if (r.position >= r.endFrame) break;
        size_t direct = 0;
        const Step step = decodeStep(r, out + done * channels, frames - done, direct);
        if (step != Step::Progress) break;
        r.position += direct;
        done += direct;
    }
    return done;
}

int32_t seekFrame(ADPCM_WavReader &r, uint64_t frame) {
    const int32_t err = seekTo(r, frame, false);
    r.lastError = err;
    return err;
}

}  // namespace adpcmdec_wav
