// SPDX-License-Identifier: MIT
// The five exported functions.
#include <cstddef>
#include <cstring>

#include "adpcmdec_vorn.h"
#include "decoder/format_setup.h"
#include "decoder/routines.h"
#include "engine/dec_state.h"

namespace adpcmdec_vorn {
namespace {

constexpr uint32_t kVersionWord = 0x92000104u;
constexpr uint32_t kMinInputBuffer = 256;
// Four times a larger buffer no longer fits the 32-bit output size.
constexpr uint32_t kInputBufferLimit = 1u << 30;
constexpr uint32_t kOutputBytesPerInputByte = 4;

// A state whose putData is none of these was never set up (or was
// overwritten); calling through it would jump anywhere.
bool holdsKnownRoutine(const ADPCM_DecState &st) {
    const ADPCM_PutDataFn fn = st.putData;
    return fn == wav_MSADPCMPutDataMono || fn == wav_MSADPCMPutDataST || fn == wav_DviADPCMPutDataMono ||
           fn == wav_DviADPCMPutData_ST;
}

}  // namespace
}  // namespace adpcmdec_vorn

using namespace adpcmdec_vorn;

static_assert(offsetof(ADPCM_FormatInfo, formatTag) == 0);
static_assert(offsetof(ADPCM_FormatInfo, channels) == 4);
static_assert(offsetof(ADPCM_FormatInfo, sampleRate) == 8);
static_assert(offsetof(ADPCM_FormatInfo, blockAlign) == 12);
static_assert(offsetof(ADPCM_FormatInfo, bitsPerSample) == 14);
static_assert(offsetof(ADPCM_FormatInfo, extraSize) == 16);
static_assert(offsetof(ADPCM_FormatInfo, extraData) == (sizeof(void *) == 4 ? 20 : 24));
static_assert(sizeof(ADPCM_FormatInfo) == (sizeof(void *) == 4 ? 24 : 32));

extern "C" {

ADPCM_API uint32_t ADPCM_GetDecVersion(void) { return kVersionWord; }

ADPCM_API int32_t ADPCM_GetDecBufferSize(uint32_t inBufSize, uint32_t *outBufSize, uint32_t *stateSize) {
    if (inBufSize < kMinInputBuffer || inBufSize % 4 != 0 || inBufSize >= kInputBufferLimit) return 0;
    *outBufSize = inBufSize * kOutputBytesPerInputByte;
    *stateSize = kStateSize;
    return 1;
}

ADPCM_API ADPCM_DecState *ADPCM_InitDecoder(void *stateMem, const ADPCM_FormatInfo *info) {
    // Every test comes before the first write: a refused set-up leaves a
    // working decoder in the memory untouched.
    if (stateMem == nullptr || info == nullptr) return nullptr;
    if (!isSupportedFormat(*info)) return nullptr;
    std::memset(stateMem, 0, kStateSize);
    auto *st = static_cast<ADPCM_DecState *>(stateMem);
    setUpState(*st, *info);
    return st;
}

ADPCM_API uint32_t ADPCM_Decode(ADPCM_DecState *state, const uint8_t *in, uint32_t inSize, int16_t *out,
                                uint32_t *outSize) {
    if (state == nullptr || outSize == nullptr) return 0;
    const uint32_t room = *outSize;
    if (!holdsKnownRoutine(*state) || (in == nullptr && inSize != 0) || (out == nullptr && room != 0)) {
        *outSize = 0;
        return 0;
    }
    // Every routine writes at most two samples per consumed byte, so a
    // quarter of the room in input bytes always fits.
    const uint32_t inputFit = room / kOutputBytesPerInputByte;
    state->inBytes = inSize < inputFit ? inSize : inputFit;
    state->putData(state, in, out);
    *outSize = state->outSamples * 2;
    return state->usedBytes;
}

ADPCM_API void ADPCM_FlushDecoder(ADPCM_DecState *state) {
    if (state == nullptr) return;
    state->blockPos = 0;
    state->pending = 0;
}

}  // extern "C"
