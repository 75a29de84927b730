// SPDX-License-Identifier: MIT
// Layouts and reference decoding shared by the robustness tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "adpcmdec_vorn.h"
#include "engine/dec_state.h"
#include "test_support.h"

namespace robustness {

struct Layout {
    const char *name;
    uint32_t tag;
    uint16_t channels;
    uint32_t headerSize;
    uint32_t unitSize;
    uint16_t shortBlock;  // a well-formed block of a few units
    uint16_t longBlock;   // the block size common encoders use
};

inline void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

inline constexpr Layout kLayouts[] = {
    {"ms_mono", ADPCM_FORMAT_MSADPCM, 1, 7, 1, 12, 256},
    {"ms_stereo", ADPCM_FORMAT_MSADPCM, 2, 14, 1, 19, 512},
    {"ima_mono", ADPCM_FORMAT_DVIADPCM, 1, 4, 1, 9, 256},
    {"ima_stereo", ADPCM_FORMAT_DVIADPCM, 2, 8, 8, 32, 512},
};

// The host contract: state memory is aligned for a 32-bit field and for a
// pointer.
inline constexpr std::size_t kStateAlign = alignof(void *) > alignof(uint32_t) ? alignof(void *) : alignof(uint32_t);
// The smallest run of such slots that holds the reported size: 156 bytes on
// 32-bit targets, 160 on 64-bit ones, where 156 bytes ending at a page
// boundary would start at an address that is not pointer-aligned.
inline constexpr std::size_t kStateSlot = (testing_support::kStateBytes + kStateAlign - 1) / kStateAlign * kStateAlign;

// The counts of the last call differ between a stream decoded in one call
// and in several; everything else in the state must not.
inline ADPCM_DecState withoutCallCounts(const ADPCM_DecState &st) {
    ADPCM_DecState copy;
    std::memcpy(&copy, &st, sizeof copy);
    copy.inBytes = 0;
    copy.usedBytes = 0;
    copy.outSamples = 0;
    return copy;
}

inline bool sameDecoderState(const ADPCM_DecState &a, const ADPCM_DecState &b) {
    const ADPCM_DecState ca = withoutCallCounts(a);
    const ADPCM_DecState cb = withoutCallCounts(b);
    return std::memcmp(&ca, &cb, sizeof ca) == 0;
}

// Samples and final state of `stream` decoded in one call from a fresh
// decoder, in ordinary memory.
struct Reference {
    std::vector<int16_t> samples;
    uint32_t used = 0;
    testing_support::StateMemory memory;
};

inline void decodeReference(const ADPCM_FormatInfo &info, const std::vector<uint8_t> &stream, Reference &ref) {
    ADPCM_InitDecoder(ref.memory.mem(), &info);
    const testing_support::CallResult r =
        testing_support::decodeOnce(ref.memory.state(), stream, static_cast<uint32_t>(4 * stream.size()));
    ref.samples = r.samples;
    ref.used = r.used;
}

}  // namespace robustness
