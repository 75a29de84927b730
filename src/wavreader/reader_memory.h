// SPDX-License-Identifier: MIT
// How a reader's memory divides: the record (reader_state.h), a stage of
// decoded samples and, for input through the callbacks, the input window.
// The default reader decodes a lane group of the usual block sizes ahead and
// holds a whole block and the next header in its window; a smaller one works
// the same, in more and smaller decoder calls and reads, and below a few KiB
// outside the decoder's vector code.
#pragma once

#include <cstdint>

#include "reader_state.h"

namespace adpcmdec_wav {

// One whole block (at most 65535 bytes) and the next block's header fit,
// which the fact rule needs when it must look ahead on input that cannot
// seek and does not tell its size.
inline constexpr uint32_t kDefaultWindow = 65536 + 64;
// A fmt chunk's bytes that the header reader looks at fit.
inline constexpr uint32_t kSmallestWindow = 128;
// The widest lane groups (lane_group.h) of the usual block sizes: sixteen
// channel-blocks of Microsoft ADPCM (the AVX-512 lanes) up to 1024 bytes
// mono and 2048 stereo, thirty-two of IMA ADPCM up to 512 bytes mono and
// 1024 stereo, sixteen of 2048-byte stereo blocks. Against a stage of half
// the size, which holds eight channel-blocks of those, the reader decodes
// them 1.5 to 1.7 times as fast with the AVX-512 back-end. The reader
// decodes no more than one group ahead, which keeps what it writes and
// copies out again in the processor's nearer caches.
inline constexpr uint32_t kDefaultStageSamples = 32768;
// The decoder needs output room for its largest unit (a 14-byte header, four
// output bytes per input byte) and the stage whole stereo frames.
inline constexpr uint32_t kSmallestStageSamples = 64;
static_assert(kSmallestStageSamples * 2 >= 56 && kSmallestStageSamples % 2 == 0);

constexpr uint64_t roundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

// The stage grows with the window, a sample for each byte of the window
// beyond the smallest stage, up to the default stage: in a few KiB it then
// holds a lane group of the usual block sizes, which the decoder's vector
// code decodes side by side.
constexpr uint32_t stageSamplesFor(uint32_t windowBytes) {
    const uint32_t samples = windowBytes > kSmallestStageSamples ? (windowBytes - kSmallestStageSamples) / 2 * 2 : 0;
    return samples < kSmallestStageSamples  ? kSmallestStageSamples
           : samples > kDefaultStageSamples ? kDefaultStageSamples
                                            : samples;
}

constexpr uint64_t totalFor(uint32_t windowBytes) {
    return roundUp(uint64_t{windowBytes} + kRecordBytes + 2 * stageSamplesFor(windowBytes), 16);
}

// The default reader's bytes (ADPCM_WavGetReaderSize).
inline constexpr uint32_t kDefaultReaderBytes = static_cast<uint32_t>(totalFor(kDefaultWindow));

// Bytes a reader with a window of `windowBytes` needs (0: the default
// reader), a multiple of 16; 0 when that is beyond 32 bits.
uint32_t readerSizeFor(uint32_t windowBytes);
// Gives the reader in `r` the largest stage and window that `memSize` bytes
// hold (for input in memory, `io` null, all of it for the stage) and opens its
// input (ByteInput::open). False, nothing written, when they hold less than
// the smallest reader.
bool placeReader(ADPCM_WavReader &r, uint32_t memSize, const ADPCM_WavIO *io, const uint8_t *data, size_t size);

}  // namespace adpcmdec_wav
