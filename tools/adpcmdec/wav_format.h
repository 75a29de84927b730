// Reading the fmt and data chunks of a RIFF WAVE file, and writing 16-bit
// PCM WAVE.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace adpcmdec_tool {

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<unsigned char> extra;  // the bytes after cbSize, as in the file
};

struct WaveStream {
    WaveFormat format;
    uint32_t dataSize = 0;  // bytes of the data chunk; the reader is at its start
};

// Reads up to the start of the data chunk. On failure returns false and sets
// `error` to a short description of what is wrong with the file.
bool readWaveHeader(std::FILE *in, WaveStream &out, std::string &error);

// Writes a 44-byte PCM WAVE header for `dataBytes` of 16-bit samples.
bool writePcmWaveHeader(std::FILE *out, uint16_t channels, uint32_t sampleRate, uint32_t dataBytes);

}  // namespace adpcmdec_tool
