// SPDX-License-Identifier: MIT
#include "format_names.h"

#include <cstdio>

#include "adpcmdec_wav.h"

namespace adpcmdec_tool {

// Asks the library for a tag's name and, for messages, adds the tag as four hex digits after it.
const char *formatName(uint16_t tag) { return ADPCM_WavFormatName(tag); }

std::string formatNameAndTag(uint16_t tag) {
    char text[64];
    std::snprintf(text, sizeof text, "%s (0x%04X)", formatName(tag), static_cast<unsigned>(tag));
    return text;
}

}  // namespace adpcmdec_tool
