// SPDX-License-Identifier: MIT
// The words for each error code.
#include "adpcmdec_wav.h"

namespace {

// The texts one after another, each ended by its NUL, in the order of the
// codes: a walk over them costs less code than a table of pointers costs
// data.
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
    "Xbox ADPCM with a block align other than 36 bytes per channel\0";

constexpr int32_t textCount() {
    int32_t n = 0;
    for (char c : kTexts) n += c == '\0';
    return n - 1;  // the array's own closing NUL
}
static_assert(textCount() == ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN + 1, "one text per error code");

}  // namespace

extern "C" ADPCM_WAV_API const char *ADPCM_WavErrorText(int32_t error) {
    if (error < 0 || error > ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN) return "unknown error";
    const char *text = kTexts;
    for (int32_t i = 0; i < error; ++i)
        while (*text++ != '\0') {
        }
    return text;
}
