// SPDX-License-Identifier: MIT
// Reading frames: staged frames first, then decode steps until the request
// is met or the stream ends. 16-bit requests take whole blocks straight from
// the decoder; float ones convert from the stage.
#include <cstring>

#include "decode_step.h"
#include "reader_state.h"

namespace adpcmdec_wav {
namespace {

void copyOut(int16_t *out, const int16_t *samples, size_t n) { std::memcpy(out, samples, n * sizeof(int16_t)); }

// The scaling of libsndfile and soundfile; a power of two, so exact.
void copyOut(float *out, const int16_t *samples, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(samples[i]) * (1.0f / 32768.0f);
}

int16_t *straightTo(int16_t *out) { return out; }
int16_t *straightTo(float *) { return nullptr; }

template <class Sample>
size_t readAs(ADPCM_WavReader &r, Sample *out, size_t frames) {
    const unsigned channels = r.info.channels;
    size_t done = 0;
    while (done < frames) {
        if (r.stageTail > r.stageHead) {
            size_t take = (r.stageTail - r.stageHead) / channels;
            if (take > frames - done) take = frames - done;
            copyOut(out + done * channels, stageOf(r) + r.stageHead, take * channels);
            r.stageHead += static_cast<uint32_t>(take * channels);
            r.position += take;
            done += take;
            continue;
        }
        if (r.position >= r.endFrame) break;
        size_t direct = 0;
        const Step step = decodeStep(r, straightTo(out + done * channels), frames - done, direct);
        if (step != Step::Progress) break;
        r.position += direct;
        done += direct;
    }
    return done;
}

}  // namespace

size_t readFrames(ADPCM_WavReader &r, int16_t *out, size_t frames) { return readAs(r, out, frames); }
size_t readFrames(ADPCM_WavReader &r, float *out, size_t frames) { return readAs(r, out, frames); }

}  // namespace adpcmdec_wav
