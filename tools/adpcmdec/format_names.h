// SPDX-License-Identifier: MIT
// Names of WAVE format tags, for messages and --info.
#pragma once

#include <cstdint>
#include <string>

namespace adpcmdec_tool {

inline constexpr uint16_t kFormatMsAdpcm = 0x0002;
inline constexpr uint16_t kFormatImaAdpcm = 0x0011;

const char *formatName(uint16_t tag);

// "IMA ADPCM (0x0011)"
std::string formatNameAndTag(uint16_t tag);

}  // namespace adpcmdec_tool
