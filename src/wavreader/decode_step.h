// SPDX-License-Identifier: MIT
// One call of the decoder on the input window: straight to the caller when
// the request starts where the decoder is and holds what the call yields,
// else to the stage, which also drops the leading frames of a block after a
// seek and the padding after the last frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader_state.h"

namespace adpcmdec_wav {

enum class Step { Progress, End, Failed };

// One decode call, to `out` (room for `want` frames; null: the stage only)
// or to the stage. `direct` gets the frames written to `out`; staged frames
// are stageOf(r)[r.stageHead, r.stageTail). Failed: r.lastError tells why.
Step decodeStep(ADPCM_WavReader &r, int16_t *out, size_t want, size_t &direct);

}  // namespace adpcmdec_wav
