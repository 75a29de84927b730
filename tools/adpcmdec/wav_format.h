// SPDX-License-Identifier: MIT
// Reading a RIFF WAVE file up to the start of its data chunk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace adpcmdec_tool {

inline constexpr uint16_t kFormatExtensible = 0xFFFE;

struct WaveFormat {
    uint16_t formatTag = 0;      // the format, the sub-format's tag for WAVE_FORMAT_EXTENSIBLE
    uint16_t fileFormatTag = 0;  // the tag as written in the fmt chunk
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // The format-specific bytes after cbSize, as in the file: samples per
    // block, then for Microsoft ADPCM the coefficient pairs. For
    // WAVE_FORMAT_EXTENSIBLE, its samples-per-block word followed by whatever
    // the chunk holds after the sub-format GUID.
    std::vector<unsigned char> extra;
};

struct WaveStream {
    WaveFormat format;
    uint32_t dataSize = 0;       // bytes of the data chunk, as its header claims
    bool dataSizeKnown = false;  // false for 0 or 0xFFFFFFFF: data runs to the end
    std::optional<uint32_t> factSamples;  // samples per channel from a fact chunk before data
};

// Reads up to the start of the data chunk, skipping unknown chunks. On
// failure returns false and sets `error` to a short description of what is
// wrong with the file.
bool readWaveHeader(std::FILE *in, WaveStream &out, std::string &error);

// Extra data as the decoder takes it: 16-bit words in host byte order.
std::vector<uint16_t> extraWords(const std::vector<unsigned char> &bytes);

}  // namespace adpcmdec_tool
