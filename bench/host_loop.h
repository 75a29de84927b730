// SPDX-License-Identifier: MIT
// Driving the library as a media host does: a fixed input buffer refilled
// from the stream, the unconsumed bytes moved to its front and offered again.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "adpcmdec_vorn.h"
#include "engine/back_end_testing.h"
#include "streams.h"

namespace adpcmdec_bench {

// Set by --back-end=NAME (--portable is --back-end=portable): decoders run
// that back-end, one of adpcmdec_back_ends::runnableBackEnds(), to measure
// each on the same machine. Null keeps set-up's choice.
inline const char *gBackEnd = nullptr;

// Whether this machine runs back-end `name` (and it is not null).
inline bool isRunnableBackEnd(const char *name) {
    if (name == nullptr) return false;
    for (const char *runnable : adpcmdec_back_ends::runnableBackEnds())
        if (std::strcmp(runnable, name) == 0) return true;
    return false;
}

struct Decoder {
    alignas(16) unsigned char mem[160];
    ADPCM_DecState *state = nullptr;
    explicit Decoder(const Stream &s) {
        const ADPCM_FormatInfo info = s.formatInfo();
        state = ADPCM_InitDecoder(mem, &info);
        if (state != nullptr && gBackEnd != nullptr) adpcmdec_back_ends::forceBackEnd(*state, gBackEnd);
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
        const uint32_t used =
            ADPCM_Decode(dec.state, inbuf.data(), static_cast<uint32_t>(held + got), pcm.data(), &outBytes);
        sink(pcm.data(), outBytes / 2);
        samples += outBytes / 2;
        held = held + got - used;
        std::memmove(inbuf.data(), inbuf.data() + used, held);
        if (got == 0 && used == 0) break;
    }
    return samples;
}

// Decodes the whole stream in calls of `blocks` whole blocks, with room for
// all of them, calling `sink(samples)` after each; returns the samples.
template <class Sink>
uint64_t decodeInBlockCalls(const Stream &s, uint32_t blocks, std::vector<int16_t> &pcm, Sink sink) {
    Decoder dec(s);
    const uint32_t callBytes = blocks * s.blockAlign;
    pcm.resize(2u * callBytes);
    uint64_t samples = 0;
    for (std::size_t pos = 0; pos + callBytes <= s.data.size(); pos += callBytes) {
        uint32_t outBytes = 4 * callBytes;
        ADPCM_Decode(dec.state, s.data.data() + pos, callBytes, pcm.data(), &outBytes);
        sink(pcm.data());
        samples += outBytes / 2;
    }
    return samples;
}

}  // namespace adpcmdec_bench
