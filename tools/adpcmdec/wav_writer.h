// SPDX-License-Identifier: MIT
// The 44-byte header of a 16-bit PCM WAVE file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace adpcmdec_tool {

inline constexpr uint32_t kPcmHeaderBytes = 44;
// Written as both sizes when the length is not known while writing to a pipe.
inline constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// Writes the header for `dataBytes` of 16-bit samples; kUnknownSize marks a
// stream of unknown length.
bool writePcmWaveHeader(std::FILE *out, uint16_t channels, uint32_t sampleRate, uint32_t dataBytes);

}  // namespace adpcmdec_tool
