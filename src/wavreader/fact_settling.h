// SPDX-License-Identifier: MIT
// Settling a fact count that the open could not judge (input of unknown
// length): once the decoder reaches the block the count falls in, a look
// ahead shows whether the data ends inside that block.
#pragma once

#include <cstdint>

#include "reader_state.h"

namespace adpcmdec_wav {

// Input offset of the block the pending fact count falls in.
[[gnu::noinline]] inline uint64_t factBlockStart(const ADPCM_WavReader &r) {
    return r.info.dataOffset + r.factBlock * r.layout.blockAlign;
}

// With the input at factBlockStart(r): does the data end inside that block?
// Looks ahead one block and one more block header at most: bytes after the
// block count only if they yield a frame. Settles the count either way
// (r.factPending false); 0 or the input's error.
int32_t settleFact(ADPCM_WavReader &r);

}  // namespace adpcmdec_wav
