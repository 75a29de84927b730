// SPDX-License-Identifier: MIT
// The frame counts of the data, and learning where the data ends on input
// whose length the open could not know: when reading or seeking runs into
// the end, the counts become final.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader_state.h"

namespace adpcmdec_wav {

// The counts of `present` data bytes, with the fact count when `fact`: the
// frames, and where `final` (the data's size is known) the end frame, the
// trim and the warnings of the block layout and the fact rule.
void countData(ADPCM_WavReader &r, uint64_t present, bool fact, bool final);

// The data turns out to end at input offset `endOffset`: the counts that the
// open could not know become final (the fact rule with them).
void learnDataEnd(ADPCM_WavReader &r, uint64_t endOffset);

// Whether the `ready` bytes in the window reach the end of the data.
inline bool atDataEnd(const ADPCM_WavReader &r, size_t ready) {
    return r.input.atEnd() || (isKnown(r.dataEnd) && r.input.position() + ready >= r.dataEnd);
}

}  // namespace adpcmdec_wav
