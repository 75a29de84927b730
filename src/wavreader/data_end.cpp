// SPDX-License-Identifier: MIT
#include "data_end.h"

#include "fact_rule.h"

namespace adpcmdec_wav {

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

}  // namespace adpcmdec_wav
