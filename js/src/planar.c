// SPDX-License-Identifier: MIT
// Float output: each 16-bit sample divided by 32768, one plane per channel,
// the shape of a Web Audio buffer. The division is exact (a power of two),
// so these floats are the samples themselves, scaled.
#include "binding.h"

void adj_planar_f32(const int16_t *in, uint32_t frames, uint32_t channels, float *left, float *right) {
    if (channels == 2) {
        for (uint32_t i = 0; i < frames; ++i) {
            left[i] = (float)in[2 * i] / 32768.0f;
            right[i] = (float)in[2 * i + 1] / 32768.0f;
        }
    } else {
        for (uint32_t i = 0; i < frames; ++i) left[i] = (float)in[i] / 32768.0f;
    }
}
