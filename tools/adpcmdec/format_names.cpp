// SPDX-License-Identifier: MIT
#include "format_names.h"

#include <cstdio>

namespace adpcmdec_tool {

const char *formatName(uint16_t tag) {
    switch (tag) {
    case 0x0001: return "PCM";
    case 0x0002: return "Microsoft ADPCM";
    case 0x0003: return "IEEE float";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0010: return "OKI ADPCM";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0040: return "G.721 ADPCM";
    case 0x0050: return "MPEG";
    case 0x0055: return "MPEG layer 3";
    case 0x0161: return "Windows Media Audio";
    case 0x2000: return "AC-3";
    case 0xFFFE: return "WAVE_FORMAT_EXTENSIBLE";
    default: return "unknown format";
    }
}

std::string formatNameAndTag(uint16_t tag) {
    char text[64];
    std::snprintf(text, sizeof text, "%s (0x%04X)", formatName(tag), static_cast<unsigned>(tag));
    return text;
}

}  // namespace adpcmdec_tool
