// SPDX-License-Identifier: MIT
// Reading frames: staged frames first, then decode steps until the request
// is met or the stream ends.
#include <cstring>

#include "decode_step.h"
#include "reader_state.h"

namespace adpcmdec_wav {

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

}  // namespace adpcmdec_wav
