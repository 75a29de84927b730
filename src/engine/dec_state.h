// SPDX-License-Identifier: MIT
// The decoder state that lives in caller memory, and the routine type that
// set-up stores in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/channel_states.h"

struct ADPCM_DecState;

namespace adpcmdec_vorn {

// A decoding routine: walks st.inBytes bytes at `in`, writes samples at
// `out`, sets usedBytes, outSamples and blockPos, leaves pending at 0.
using ADPCM_PutDataFn = void (*)(ADPCM_DecState *st, const uint8_t *in, int16_t *out);

// The size the size query reports and set-up clears. The state record must
// fit in it with 4- and with 8-byte pointers (checked below).
inline constexpr uint32_t kStateSize = 156;

inline constexpr unsigned kStageSlots = 16;
inline constexpr unsigned kCustomCoefSlots = 10;  // predictor indices 7..16

}  // namespace adpcmdec_vorn

struct ADPCM_DecState {
    uint32_t inBytes;     // bytes the current call may consume
    uint32_t usedBytes;   // bytes the last call consumed
    uint32_t outSamples;  // int16 samples the last call wrote
    uint32_t sampleRate;  // recorded only
    uint16_t formatTag;   // low 16 bits of the format code, recorded only
    uint16_t channels;
    uint16_t blockAlign;
    uint16_t bitsPerSample;    // recorded only
    uint16_t samplesPerBlock;  // recorded only
    uint16_t numCoef;
    // Samples of the last header or data unit; the next one to be written
    // sits in the highest occupied slot.
    int16_t stage[adpcmdec_vorn::kStageSlots];
    // Microsoft ADPCM pairs for predictor indices 7..16 (first, second).
    int16_t customCoef[adpcmdec_vorn::kCustomCoefSlots][2];
    uint16_t blockPos;  // byte position in the current block; 0 = header next
    // Staged samples not yet written. The walker writes every sample straight
    // to the output, so this is always 0: set-up, ADPCM_FlushDecoder and
    // every call write it as 0, and nothing in the library reads it. It stays
    // a field of the record, whose layout hosts may rely on.
    uint8_t pending;
    // The widest back-end this decoder runs (a BackEnd, engine/back_ends.h),
    // chosen at set-up; in the record's padding byte.
    uint8_t backEnd;
    adpcmdec_vorn::DviADPCM_ChannelState dvi[2];  // mono/left, right
    adpcmdec_vorn::MSADPCM_ChannelState ms[2];    // mono/left, right
    adpcmdec_vorn::ADPCM_PutDataFn putData;
};

namespace adpcmdec_vorn {

// The state is plain bytes in caller memory: it must stay trivially copyable
// (a host may memcpy it) and hold no pointer into itself.
static_assert(std::is_trivially_copyable_v<ADPCM_DecState>);
static_assert(std::is_standard_layout_v<ADPCM_DecState>);

// Everything before putData has the same offsets whatever the pointer size.
inline constexpr std::size_t kFixedPartEnd = offsetof(ADPCM_DecState, ms) + sizeof(ADPCM_DecState::ms);
static_assert(offsetof(ADPCM_DecState, stage) == 28);
static_assert(offsetof(ADPCM_DecState, customCoef) == 60);
static_assert(offsetof(ADPCM_DecState, blockPos) == 100);
static_assert(offsetof(ADPCM_DecState, pending) == 102);
static_assert(offsetof(ADPCM_DecState, backEnd) == 103);
static_assert(offsetof(ADPCM_DecState, dvi) == 104);
static_assert(offsetof(ADPCM_DecState, ms) == 120);
static_assert(kFixedPartEnd == 144);

constexpr std::size_t stateSizeWithPointer(std::size_t ptrSize) {
    return (kFixedPartEnd + ptrSize - 1) / ptrSize * ptrSize + ptrSize;
}
static_assert(stateSizeWithPointer(4) <= kStateSize, "state must fit 156 bytes with 4-byte pointers");
static_assert(stateSizeWithPointer(8) <= kStateSize, "state must fit 156 bytes with 8-byte pointers");
static_assert(sizeof(ADPCM_DecState) == stateSizeWithPointer(sizeof(ADPCM_PutDataFn)));
static_assert(kStateSize % alignof(uint32_t) == 0);

}  // namespace adpcmdec_vorn
