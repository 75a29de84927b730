// SPDX-License-Identifier: MIT
#include "data_end.h"

#include "fact_rule.h"

namespace adpcmdec_wav {
namespace {

// Data bytes up to and including the last byte that frame `frame` needs.
uint64_t bytesThrough(const BlockLayout &l, uint64_t frame) {
    const uint64_t block = frame / l.framesPerBlock;
    const auto within = static_cast<uint32_t>(frame % l.framesPerBlock);
    uint32_t bytes = l.headerBytes;
    if (within >= l.headerFrames) bytes += (within - l.headerFrames) / l.unitFrames * l.unitBytes + l.unitBytes;
    return block * l.blockAlign + bytes;
}

}  // namespace

void countData(ADPCM_WavReader &r, uint64_t present, bool fact, bool final) {
    ADPCM_WavInfo &info = r.info;
    if (present % r.layout.blockAlign != 0) info.warnings |= ADPCM_WAV_WARN_PARTIAL_BLOCK;
    const FrameCount count = countFrames(r.layout, present, fact, info.factFrames);
    info.frames = count.frames;
    // A count not final ends the frames only when the fact count is more
    // than even the claimed data holds (info.frames is then every block's).
    if (final || (count.factIgnored && info.factFrames > count.frames)) {
        if (count.factIgnored) info.warnings |= ADPCM_WAV_WARN_FACT_IGNORED;
        r.factTrims = fact && !count.factIgnored;
        r.endFrame = count.frames;
    }
}

void learnDataEnd(ADPCM_WavReader &r, uint64_t endOffset) {
    if (r.framesExact) return;
    ADPCM_WavInfo &info = r.info;
    const uint64_t present = endOffset - info.dataOffset;
    info.dataBytes = present;
    r.dataEnd = endOffset;
    if (isKnown(info.dataBytesClaimed) && present < info.dataBytesClaimed) info.warnings |= ADPCM_WAV_WARN_CUT_SHORT;
    countData(r, present, r.factPending || r.factTrims, true);
    r.factPending = false;
    r.framesExact = true;
}

int32_t inputEndsAt(ADPCM_WavReader &r, uint64_t offset, bool &endsThere) {
    int32_t err = r.input.moveTo(offset - 1);
    if (err == ADPCM_WAV_OK) err = r.input.fill(1, offset);
    endsThere = err == ADPCM_WAV_OK && r.input.ready(offset) == 1;
    if (endsThere) r.input.consume(1);
    return err;
}

int32_t checkTarget(ADPCM_WavReader &r, uint64_t target, bool landedBySeek) {
    if (!r.framesExact) {
        const uint64_t needEnd = r.info.dataOffset + bytesThrough(r.layout, target);
        const uint64_t from = r.input.position();
        uint64_t ready = 0;
        int32_t err = r.input.lookAhead(needEnd > from ? needEnd - from : 0, r.dataEnd, ready);
        if (err != ADPCM_WAV_OK) return err;
        if (from + ready >= needEnd) return ADPCM_WAV_OK;
        if (ready == 0 && landedBySeek && from > r.info.dataOffset) {
            // Nothing where the seek landed, even at the claimed end of the
            // data: the data ends there (the target is then the end or past
            // it) or before, the target's block with it.
            bool endsThere = false;
            if ((err = inputEndsAt(r, from, endsThere)) != ADPCM_WAV_OK) return err;
            if (!endsThere) return ADPCM_WAV_ERR_SEEK_PAST_END;
        }
        learnDataEnd(r, from + ready);
    }
    return target <= r.endFrame ? ADPCM_WAV_OK : ADPCM_WAV_ERR_SEEK_PAST_END;
}

}  // namespace adpcmdec_wav
