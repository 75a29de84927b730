// SPDX-License-Identifier: MIT
// The words for each error code.
#include <cstdint>

#include "adpcmdec_wav.h"
#include "packed_texts.h"

namespace {

// In the order of the codes (packed_texts.h), then the text of any other.
constexpr char kTexts[] =
    "no error\0"
    "invalid argument (a null pointer, memory not aligned for a pointer, or no read callback)\0"
    "the input could not be read\0"
    "the input could not seek\0"
    "not a RIFF WAVE file\0"
    "no fmt chunk\0"
    "no fmt chunk before the data chunk\0"
    "no data chunk\0"
    "fmt chunk is too short\0"
    "fmt chunk is cut short\0"
    "fact chunk is cut short\0"
    "RF64 file without a usable ds64 chunk\0"
    "WAVE_FORMAT_EXTENSIBLE fmt chunk is too short\0"
    "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format\0"
    "format not supported (only Microsoft ADPCM and IMA ADPCM)\0"
    "bits per sample not supported (only 4)\0"
    "channel count not supported (only 1 or 2)\0"
    "block align is 0\0"
    "block align does not hold a block header and whole data units\0"
    "sample rate is 0\0"
    "the decoder refuses the stream\0"
    "the input cannot seek backward\0"
    "the frame lies beyond the end of the stream\0"
    "a chunk before the data whose size only a ds64 table gives\0"
    "too little memory for the reader (or, where the input can neither seek nor tell its size, for one block)\0"
    "Xbox ADPCM with a block align other than 36 bytes per channel\0"
    "unknown error";

// A text's place in the list is its error code, so a new code needs its text inserted just before
// "unknown error". The 27 texts here serve codes 0 to 25 plus that fallback. Only the number is
// checked: two texts in swapped order would still compile.
static_assert(adpcmdec_wav::packedTextCount(kTexts) == ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN + 2,
              "one text per error code, and one for others");

}  // namespace

// Takes any value, not just the listed codes, by turning it into an index that kTexts is sure to
// hold.
extern "C" ADPCM_WAV_API const char *ADPCM_WavErrorText(int32_t error) {
    // Negative values wrap to huge ones, -1 to 4294967295, so the single upper bound below catches
    // them too.
    auto index = static_cast<uint32_t>(error);
    if (index > ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN) index = ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN + 1;
    // The index is at most the last code plus one, which the assertion above ties to the final
    // text.
    return adpcmdec_wav::packedTextAt(kTexts, index);
}
