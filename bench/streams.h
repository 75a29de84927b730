// SPDX-License-Identifier: MIT
// The benchmark's test streams: sox encodes a synthetic signal once into a
// directory, and the whole WAVE file is then held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adpcmdec_vorn.h"

namespace adpcmdec_bench {

struct StreamKind {
    const char *name;  // ms_mono, ms_stereo, ima_mono, ima_stereo, ...
    uint16_t formatTag;
    uint16_t channels;
    const char *soxEncoding;  // sox's encoder with its own block size, or
    const char *ffmpegCodec;  // ffmpeg's with blockSize
    unsigned blockSize;
};

// sox writes 1024-byte mono and 2048-byte stereo Microsoft blocks and 256-
// and 512-byte IMA blocks at 44.1 kHz; ffmpeg adds the other stereo size of
// each variant (its IMA default at 44.1 kHz is 2048-byte stereo blocks).
inline constexpr StreamKind kStreamKinds[] = {
    {"ms_mono", 0x0002, 1, "ms-adpcm", nullptr, 0},     {"ms_stereo", 0x0002, 2, "ms-adpcm", nullptr, 0},
    {"ms_st512", 0x0002, 2, nullptr, "adpcm_ms", 512},  {"ima_mono", 0x0011, 1, "ima-adpcm", nullptr, 0},
    {"ima_stereo", 0x0011, 2, "ima-adpcm", nullptr, 0}, {"ima_st2048", 0x0011, 2, nullptr, "adpcm_ima_wav", 2048},
};

struct Stream {
    StreamKind kind{};
    std::vector<uint8_t> file;  // the whole WAVE file, for decoders that parse it themselves
    std::vector<uint8_t> data;  // the data chunk
    std::vector<uint16_t> extraWords;
    uint16_t blockAlign = 0;
    uint32_t sampleRate = 0;

    ADPCM_FormatInfo formatInfo() const;
};

// Makes (when missing) and loads the stream of `kind`, `seconds` long, in
// `dir`. On failure returns false with a message in `error`.
bool loadStream(const StreamKind &kind, const std::string &dir, unsigned seconds, Stream &out, std::string &error);

// The same stream with every block's predictor index set to 0: decoders that
// round the other predictors differently agree on it.
Stream withPredictorZero(const Stream &ms);

}  // namespace adpcmdec_bench
