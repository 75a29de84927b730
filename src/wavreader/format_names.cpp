// SPDX-License-Identifier: MIT
// Names of WAVE format tags, for hosts that describe files they cannot read.
#include <cstdint>
#include <iterator>

#include "adpcmdec_wav.h"
#include "packed_texts.h"

namespace {

// The tags, and their names in the same order (packed_texts.h), then the
// name of any other tag.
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

static_assert(adpcmdec_wav::packedTextCount(kNames) == std::size(kTags) + 1, "one name per tag, and one for others");

}  // namespace

extern "C" ADPCM_WAV_API const char *ADPCM_WavFormatName(uint32_t formatTag) {
    unsigned i = 0;
    while (i < std::size(kTags) && kTags[i] != formatTag) ++i;
    return adpcmdec_wav::packedTextAt(kNames, i);
}
