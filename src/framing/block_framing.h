// SPDX-License-Identifier: MIT
// How the blocks of each stream layout divide into a header and data units,
// and the frames each yields: the one table of block framing. The decoder's
// layouts take their sizes from it (msadpcm/ms_layouts.h,
// imaadpcm/dvi_layouts.h); the WAVE reader, the tool and the bindings read it
// here rather than working it out again. Constants only: no code to link.
#pragma once

#include <cstdint>

#include "adpcmdec_vorn.h"

namespace adpcmdec_vorn {

enum class Format : uint8_t { msAdpcm, imaAdpcm };

struct BlockFraming {
    Format format;
    uint16_t formatTag;
    uint16_t channels;
    uint16_t headerBytes;   // all channels' block headers
    uint16_t headerFrames;  // frames the header yields
    uint16_t unitBytes;     // one data unit
    uint16_t unitFrames;    // frames one data unit yields

    constexpr unsigned headerSamples() const { return unsigned{headerFrames} * channels; }
    constexpr unsigned unitSamples() const { return unsigned{unitFrames} * channels; }

    // Whether a block of `blockAlign` bytes is a header and at least one whole
    // data unit: only then does the decoder see the block end where
    // blockAlign says (after a header it makes no end-of-block test).
    constexpr bool isWellFormed(uint32_t blockAlign) const {
        return blockAlign >= uint32_t{headerBytes} + unitBytes && (blockAlign - headerBytes) % unitBytes == 0;
    }
    // Frames that the first `bytes` bytes of a block yield: the header and
    // whole data units only.
    constexpr uint64_t framesIn(uint64_t bytes) const {
        if (bytes < headerBytes) return 0;
        return headerFrames + (bytes - headerBytes) / unitBytes * unitFrames;
    }
};

// Microsoft ADPCM: per channel a predictor index, a delta and two samples (7
// bytes), yielding two frames; then each data byte holds two codes, two mono
// frames or one stereo frame. IMA ADPCM: per channel the first sample, the
// step index and a reserved byte (4 bytes), yielding one frame; a mono data
// byte holds two codes, a stereo unit four bytes (eight codes) of each
// channel. In table order: format, then channels.
inline constexpr BlockFraming kBlockFramings[] = {
    // format          tag                     ch  header  frames  unit  frames
    {Format::msAdpcm, ADPCM_FORMAT_MSADPCM, 1, 7, 2, 1, 2},
    {Format::msAdpcm, ADPCM_FORMAT_MSADPCM, 2, 14, 2, 1, 1},
    {Format::imaAdpcm, ADPCM_FORMAT_DVIADPCM, 1, 4, 1, 1, 2},
    {Format::imaAdpcm, ADPCM_FORMAT_DVIADPCM, 2, 8, 1, 8, 8},
};

constexpr const BlockFraming &framingFor(Format format, unsigned channels) {
    return kBlockFramings[2 * static_cast<unsigned>(format) + (channels == 2 ? 1 : 0)];
}

// The framing of a format code and channel count as a stream describes them;
// null for any the decoder refuses.
constexpr const BlockFraming *framingOf(uint32_t formatTag, uint32_t channels) {
    for (const BlockFraming &f : kBlockFramings)
        if (f.formatTag == formatTag && f.channels == channels) return &f;
    return nullptr;
}

// The largest header or data unit (the Microsoft ADPCM stereo header): fewer
// bytes than this left over after a call are never more than one cut unit.
inline constexpr uint32_t kLargestUnitBytes = [] {
    uint32_t largest = 0;
    for (const BlockFraming &f : kBlockFramings) {
        if (f.headerBytes > largest) largest = f.headerBytes;
        if (f.unitBytes > largest) largest = f.unitBytes;
    }
    return largest;
}();

namespace framing_checks {
constexpr bool tableInOrder() {
    for (const BlockFraming &f : kBlockFramings)
        if (&framingFor(f.format, f.channels) != &f) return false;
    return true;
}
static_assert(tableInOrder(), "framingFor finds each row by format and channels");
// ADPCM_Decode lets a call consume a quarter of the output room: no header or
// unit may yield more than two samples (four bytes) per byte.
constexpr bool atMostTwoSamplesPerByte() {
    for (const BlockFraming &f : kBlockFramings)
        if (f.headerSamples() > 2u * f.headerBytes || f.unitSamples() > 2u * f.unitBytes) return false;
    return true;
}
static_assert(atMostTwoSamplesPerByte());
static_assert(kLargestUnitBytes == 14);
// The common block sizes of each layout and their frames.
static_assert(framingOf(ADPCM_FORMAT_DVIADPCM, 1)->framesIn(256) == 505);
static_assert(framingOf(ADPCM_FORMAT_DVIADPCM, 2)->framesIn(2048) == 2041);
static_assert(framingOf(ADPCM_FORMAT_MSADPCM, 1)->framesIn(256) == 500);
static_assert(framingOf(ADPCM_FORMAT_MSADPCM, 2)->framesIn(1024) == 1012);
static_assert(framingOf(0x0012, 1) == nullptr && framingOf(ADPCM_FORMAT_MSADPCM, 3) == nullptr);
}  // namespace framing_checks

}  // namespace adpcmdec_vorn
