// SPDX-License-Identifier: MIT
// Names of WAVE format tags, for hosts that describe files they cannot read.
#include <cstdint>

#include "adpcmdec_wav.h"

namespace {

// The tags, and their names one after another in the same order, each
// ended by its NUL (as the error texts: no table of pointers).
constexpr uint16_t kTags[] = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x0010, 0x0011, 0x0031,
                              0x0040, 0x0050, 0x0055, 0x0069, 0x0161, 0x2000, 0xFFFE};
constexpr char kNames[] =
    "PCM\0"
    "Microsoft ADPCM\0"
    "IEEE float\0"
    "A-law\0"
    "mu-law\0"
    "OKI ADPCM\0"
    "IMA ADPCM\0"
    "GSM 6.10\0"
    "G.721 ADPCM\0"
    "MPEG\0"
    "MPEG layer 3\0"
    "Xbox ADPCM\0"
    "Windows Media Audio\0"
    "AC-3\0"
    "WAVE_FORMAT_EXTENSIBLE\0"
    "unknown format";

constexpr bool oneNamePerTag() {
    unsigned ends = 0;
    for (char c : kNames) ends += c == '\0';
    return ends == sizeof kTags / sizeof kTags[0] + 1;
}
static_assert(oneNamePerTag());

}  // namespace

extern "C" ADPCM_WAV_API const char *ADPCM_WavFormatName(uint32_t formatTag) {
    // The walk ends at "unknown format" when no tag matches.
    const char *name = kNames;
    for (uint16_t tag : kTags) {
        if (tag == formatTag) break;
        while (*name++ != '\0') {
        }
    }
    return name;
}
