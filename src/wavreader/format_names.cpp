// SPDX-License-Identifier: MIT
// Names of WAVE format tags, for hosts that describe files they cannot read.
#include "adpcmdec_wav.h"

namespace {

struct FormatName {
    uint32_t tag;
    const char *name;
};

constexpr FormatName kNames[] = {
    {0x0001, "PCM"},
    {0x0002, "Microsoft ADPCM"},
    {0x0003, "IEEE float"},
    {0x0006, "A-law"},
    {0x0007, "mu-law"},
    {0x0010, "OKI ADPCM"},
    {0x0011, "IMA ADPCM"},
    {0x0031, "GSM 6.10"},
    {0x0040, "G.721 ADPCM"},
    {0x0050, "MPEG"},
    {0x0055, "MPEG layer 3"},
    {0x0069, "Xbox ADPCM"},
    {0x0161, "Windows Media Audio"},
    {0x2000, "AC-3"},
    {0xFFFE, "WAVE_FORMAT_EXTENSIBLE"},
};

}  // namespace

extern "C" ADPCM_WAV_API const char *ADPCM_WavFormatName(uint32_t formatTag) {
    for (const FormatName &n : kNames)
        if (n.tag == formatTag) return n.name;
    return "unknown format";
}
