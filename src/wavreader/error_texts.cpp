// SPDX-License-Identifier: MIT
// The words for each error code.
#include "adpcmdec_wav.h"

namespace {

constexpr const char *kTexts[] = {
    "no error",
    "invalid argument (a null pointer, memory not aligned for a pointer, or no read callback)",
    "the input could not be read",
    "the input could not seek",
    "not a RIFF WAVE file",
    "no fmt chunk",
    "no fmt chunk before the data chunk",
    "no data chunk",
    "fmt chunk is too short",
    "fmt chunk is cut short",
    "fact chunk is cut short",
    "RF64 file without a usable ds64 chunk",
    "WAVE_FORMAT_EXTENSIBLE fmt chunk is too short",
    "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format",
    "format not supported (only Microsoft ADPCM and IMA ADPCM)",
    "bits per sample not supported (only 4)",
    "channel count not supported (only 1 or 2)",
    "block align is 0",
    "block align does not hold a block header and whole data units",
    "sample rate is 0",
    "the decoder refuses the stream",
    "the input cannot seek backward",
    "the frame lies beyond the end of the stream",
    "a chunk before the data whose size only a ds64 table gives",
    "too little memory for the reader (or, where the input can neither seek nor tell its size, for one block)",
    "Xbox ADPCM with a block align other than 36 bytes per channel",
};
static_assert(sizeof kTexts / sizeof kTexts[0] == ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN + 1, "one text per error code");

}  // namespace

extern "C" ADPCM_WAV_API const char *ADPCM_WavErrorText(int32_t error) {
    if (error < 0 || error > ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN) return "unknown error";
    return kTexts[error];
}
