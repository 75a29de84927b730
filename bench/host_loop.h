// SPDX-License-Identifier: MIT
// Driving the library as a media host does: a fixed input buffer refilled
// from the stream, the unconsumed bytes moved to its front and offered again.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "adpcmdec_vorn.h"
#include "engine/dec_state.h"
#include "engine/back_ends.h"
#include "streams.h"

namespace adpcmdec_bench {

// Set by --vector-unit=N (--portable is 0): decoders run that back-end,
// which must be the one set-up finds or a narrower one
// (adpcmdec_vorn::narrowerVectorUnit), to measure each on the same machine.
// -1 keeps set-up's choice.
inline int gVectorUnit = -1;

struct Decoder {
    alignas(16) unsigned char mem[160];
    ADPCM_DecState *state = nullptr;
    explicit Decoder(const Stream &s) {
        const ADPCM_FormatInfo info = s.formatInfo();
        state = ADPCM_InitDecoder(mem, &info);
        if (state != nullptr && gVectorUnit >= 0) state->vectorUnit = static_cast<uint8_t>(gVectorUnit);
    }
};

// Decodes the whole stream reading `readSize` bytes at a time into a buffer
// of `bufferSize` bytes (readSize <= bufferSize), with an output room of four
// times the buffer. Calls `sink(samples, count)` after each call; returns the
// number of samples.
template <class Sink>
uint64_t hostDecode(const Stream &s, uint32_t bufferSize, uint32_t readSize, std::vector<uint8_t> &inbuf,
                    std::vector<int16_t> &pcm, Sink sink) {
    Decoder dec(s);
    inbuf.resize(bufferSize);
    pcm.resize(bufferSize * 2);
    const uint8_t *src = s.data.data();
    std::size_t srcLeft = s.data.size();
    std::size_t held = 0;
    uint64_t samples = 0;
    for (;;) {
        std::size_t got = bufferSize - held;
        if (got > readSize) got = readSize;
        if (got > srcLeft) got = srcLeft;
        std::memcpy(inbuf.data() + held, src, got);
        src += got;
        srcLeft -= got;
        uint32_t outBytes = bufferSize * 4;
        const uint32_t used = ADPCM_Decode(dec.state, inbuf.data(), static_cast<uint32_t>(held + got), pcm.data(), &outBytes);
        sink(pcm.data(), outBytes / 2);
        samples += outBytes / 2;
        held = held + got - used;
        std::memmove(inbuf.data(), inbuf.data() + used, held);
        if (got == 0 && used == 0) break;
    }
    return samples;
}

}  // namespace adpcmdec_bench
