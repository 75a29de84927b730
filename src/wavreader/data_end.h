// SPDX-License-Identifier: MIT
// Learning where the data ends, on input whose length the open could not
// know: when reading or seeking runs into the end, the counts become final.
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

// With the input moved to `offset` (past the first data byte) and no byte
// there: whether the input ends exactly at `offset`, or before it, the seek
// callback having succeeded beyond the end of the input (as fseek does).
// Looks at the byte before; leaves the input at `offset`.
int32_t inputEndsAt(ADPCM_WavReader &r, uint64_t offset, bool &endsThere);

// Is frame `target` (or the end, when it is exactly there) within the data?
// ADPCM_WAV_OK or ADPCM_WAV_ERR_SEEK_PAST_END, or the input's error. On
// input of unknown length it looks ahead at most one block from the input's
// position and learns where the data ends when it ends before; input that
// cannot seek must hold that block in its window.
// `landedBySeek`: the input was just moved by the seek callback, which may
// succeed beyond the end of the input.
int32_t checkTarget(ADPCM_WavReader &r, uint64_t target, bool landedBySeek);

}  // namespace adpcmdec_wav
