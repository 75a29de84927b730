// SPDX-License-Identifier: MIT
// Seeking by frame. A seek is judged first (past the end, backward on input
// that cannot seek), then served where the decoder is when the target is
// staged or later in its block, else by moving the input to the target's
// block. A move that fails is undone where the input can seek: the reader
// goes back to the frame it was at, which needs no judging.
#include "adpcmdec_vorn.h"
#include "data_end.h"
#include "decode_step.h"
#include "fact_settling.h"
#include "reader_state.h"

namespace adpcmdec_wav {
namespace {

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

// With the input of unknown length (so not memory) just moved to a block:
// where it moved by the seek callback (which may succeed beyond the end of
// the input, as fseek does) to a block after the first and nothing is
// there, the data ends there or before, and then
// ADPCM_WAV_ERR_SEEK_PAST_END when before. 0 or the input's error else.
int32_t checkLanding(ADPCM_WavReader &r) {
    const uint64_t at = r.input.position();
    if (!r.input.canSeek() || at <= r.info.dataOffset) return ADPCM_WAV_OK;
    int32_t err = r.input.fill(1, r.dataEnd);
    bool endsThere = true;
    if (err == ADPCM_WAV_OK && r.input.ready(r.dataEnd) == 0) err = inputEndsAt(r, at, endsThere);
    return err == ADPCM_WAV_OK && !endsThere ? ADPCM_WAV_ERR_SEEK_PAST_END : err;
}

// Decodes on, dropping the frames, until frame `upTo` is decoded or the end
// of the data shows. 0 or the input's error.
int32_t decodeOn(ADPCM_WavReader &r, uint64_t upTo) {
    while (!r.framesExact && r.decodedFrame <= upTo) {
        size_t direct = 0;
        const Step step = decodeStep(r, nullptr, 0, direct);
        if (step == Step::Failed) return r.lastError;
        if (step == Step::End) break;
    }
    return ADPCM_WAV_OK;
}

// A target past the end that input without a seek callback found: the
// reader stays at the end.
int32_t stopAtTheEnd(ADPCM_WavReader &r) {
    r.position = r.endFrame;
    r.stageHead = r.stageTail = 0;
    return ADPCM_WAV_ERR_SEEK_PAST_END;
}

// With the position at `target` and the decoder at or before it, in its
// block: is the target within the data? On input of unknown length the
// reader decodes on to it, dropping the frames before it, which reading
// would do next anyway; there the end shows (and the fact count settles)
// without a look ahead that a small window could not hold. A target past
// the end leaves input that cannot seek at the end (a target of kUnknown
// reads on to the end).
int32_t confirmTarget(ADPCM_WavReader &r, uint64_t target) {
    const int32_t err = decodeOn(r, target);  // nothing where the length is known
    if (err != ADPCM_WAV_OK) return err;
    if (target <= r.endFrame) return ADPCM_WAV_OK;
    return r.input.canSeek() ? ADPCM_WAV_ERR_SEEK_PAST_END : stopAtTheEnd(r);
}

// The refusals that need no move of the input: a target past the end, or
// before the position on input without a seek callback.
int32_t refusal(ADPCM_WavReader &r, uint64_t target) {
    if (target > r.headerFrames) return ADPCM_WAV_ERR_SEEK_PAST_END;
    // Input that cannot seek, asked for a frame past an end that the header
    // did not show, reads on to the end and stays there, as it does when it
    // must read on to find the end. Where it stops so does not depend on how
    // far the reader happened to look ahead before.
    if (target > r.endFrame) return r.input.canSeek() ? ADPCM_WAV_ERR_SEEK_PAST_END : confirmTarget(r, kUnknown);
    // Without a seek callback only forward: even where the bytes happen to
    // be at hand, so that what works does not depend on buffering.
    if (!r.input.canSeek() && target < r.position) return ADPCM_WAV_ERR_SEEK_BACKWARD;
    return ADPCM_WAV_OK;
}

// Frames already staged: true when the seek is served so.
bool seekInTheStage(ADPCM_WavReader &r, uint64_t target) {
    const unsigned channels = r.info.channels;
    const uint64_t staged = (r.stageTail - r.stageHead) / channels;
    if (target < r.position || target - r.position > staged) return false;
    r.stageHead += static_cast<uint32_t>((target - r.position) * channels);
    r.position = target;
    return true;
}

// Moves the decoder to the start of block `block` and checks where the
// input landed.
int32_t moveAndLand(ADPCM_WavReader &r, uint64_t block) {
    const int32_t err = moveToBlock(r, block);
    return err != ADPCM_WAV_OK || r.framesExact ? err : checkLanding(r);
}

// Moves the decoder to the block of `target` and the position to `target`.
// On failure the reader may be left anywhere before the target (at the end
// of the stream, on input without a seek callback).
int32_t moveToTarget(ADPCM_WavReader &r, uint64_t target) {
    const uint64_t perBlock = r.layout.framesPerBlock;
    const uint64_t block = target / perBlock;
    if (target >= r.decodedFrame && block * perBlock <= r.decodedFrame) {
        // Later in the block the decoder is in: decode on and drop (never
        // more than a block).
        r.stageHead = r.stageTail = 0;
        r.position = target;
        return confirmTarget(r, target);
    }
    // (A block before the input's position on input without a seek
    // callback: the move refuses it, ADPCM_WAV_ERR_SEEK_BACKWARD, nothing
    // changed.)
    int32_t err = ADPCM_WAV_OK;
    if (r.factPending && block >= r.factBlock) {
        // A pending fact count is settled at its block first, as it may put
        // the end before the target. (Input without a seek callback that
        // ends on the way finds its end below, by decoding on.)
        err = moveAndLand(r, r.factBlock);
        if (err == ADPCM_WAV_OK && r.input.position() == factBlockStart(r)) err = settleFact(r);
        if (err == ADPCM_WAV_OK && target > r.endFrame) err = confirmTarget(r, target);
        if (err != ADPCM_WAV_OK) return err;
    }
    // (Input without a seek callback that ends while skipping stops there,
    // where decoding on finds the end.)
    if ((err = moveAndLand(r, block)) != ADPCM_WAV_OK) return err;
    r.position = target;
    err = confirmTarget(r, target);
    if (err != ADPCM_WAV_OK && !r.input.canSeek() && isKnown(r.endFrame)) r.position = r.endFrame;
    return err;
}

// Back to `frame`, where the reader was before a move that failed: a frame
// within the data, so nothing is judged again; its block is decoded again
// from its start.
void returnTo(ADPCM_WavReader &r, uint64_t frame) {
    if (moveToBlock(r, frame / r.layout.framesPerBlock) == ADPCM_WAV_OK) r.position = frame;
}

}  // namespace

int32_t seekFrame(ADPCM_WavReader &r, uint64_t frame) {
    int32_t err = refusal(r, frame);
    if (err == ADPCM_WAV_OK && !seekInTheStage(r, frame)) {
        const uint64_t previous = r.position;
        err = moveToTarget(r, frame);
        if (err != ADPCM_WAV_OK && r.input.canSeek()) returnTo(r, previous);
    }
    r.lastError = err;
    return err;
}

}  // namespace adpcmdec_wav
