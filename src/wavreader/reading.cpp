// SPDX-License-Identifier: MIT
// Reading frames: staged frames first, then decode steps until the request
// is met or the stream ends. 16-bit requests take frames straight from the
// decoder; float ones convert from the stage.
#include <cstring>

#include "decode_step.h"
#include "reader_state.h"

namespace adpcmdec_wav {

size_t readFrames(ADPCM_WavReader &r, Samples out, size_t frames) {
    const unsigned channels = r.info.channels;
    size_t done = 0;
    while (done < frames) {
        const size_t at = done * channels;
        if (r.stageTail > r.stageHead) {
            size_t take = (r.stageTail - r.stageHead) / channels;
            if (take > frames - done) take = frames - done;
            const int16_t *staged = stageOf(r) + r.stageHead;
            const size_t n = take * channels;
            if (out.f32 != nullptr) {
                // The scaling of libsndfile and soundfile; a power of two, so exact.
                for (size_t i = 0; i < n; ++i) out.f32[at + i] = static_cast<float>(staged[i]) * (1.0f / 32768.0f);
            } else {
                std::memcpy(out.s16 + at, staged, n * sizeof(int16_t));
            }
            r.stageHead += static_cast<uint32_t>(n);
            r.position += take;
            done += take;
            continue;
        }
        if (r.position >= r.endFrame) break;
        size_t direct = 0;
        const Step step = decodeStep(r, out.f32 != nullptr ? nullptr : out.s16 + at, frames - done, direct);
        if (step != Step::Progress) break;
        r.position += direct;
        done += direct;
    }
    return done;
}

}  // namespace adpcmdec_wav
