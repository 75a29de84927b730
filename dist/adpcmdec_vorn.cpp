// SPDX-License-Identifier: MIT
// adpcmdec_vorn: single-file source drop, written by scripts/amalgamate.py; do not edit.
// Build it beside adpcmdec_vorn.h:  c++ -std=c++20 -O2 -c adpcmdec_vorn.cpp
// (-fvisibility=hidden keeps all but the public functions local).
// On Windows define ADPCMDEC_VORN_STATIC in every file that includes the header
// when the drop is compiled into the program rather than into a DLL.
// Sources: src/decoder/interface.cpp, src/decoder/format_setup.cpp, src/decoder/vector_unit.cpp, src/msadpcm/ms_blocks_avx2.cpp, src/imaadpcm/dvi_blocks_avx2.cpp, src/msadpcm/ms_routines.cpp, src/imaadpcm/dvi_routines.cpp
#ifndef ADPCMDEC_VORN_BUILDING
#define ADPCMDEC_VORN_BUILDING
#endif
#include "adpcmdec_vorn.h"
// ---- src/decoder/interface.cpp ----
// The five exported functions.
#include <cstddef>
#include <cstring>

// ---- src/decoder/dec_state.h ----
// The decoder state that lives in caller memory, and the routine type that
// set-up stores in it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---- src/imaadpcm/dvi_channel_state.h ----
// Per-channel decoding state of IMA/DVI ADPCM.

#include <cstddef>
#include <cstdint>

namespace adpcmdec_vorn {

struct DviADPCM_ChannelState {
    // Position in DviADPCM_StepTable for the next code. Deliberately not kept
    // within 0..88: a header stores its index byte as is (0..255) and the
    // decoding step stores i + adjustment (-1..96). Every use clamps first,
    // which selects exactly the steps of the published clamp-after-adjust
    // algorithm.
    int32_t index;
    int32_t sample;  // last output sample, always within int16 range
};

static_assert(sizeof(DviADPCM_ChannelState) == 8);
static_assert(offsetof(DviADPCM_ChannelState, sample) == 4);

}  // namespace adpcmdec_vorn
// ---- src/msadpcm/ms_channel_state.h ----
// Per-channel decoding state of Microsoft ADPCM.

#include <cstddef>
#include <cstdint>

namespace adpcmdec_vorn {

struct MSADPCM_ChannelState {
    uint8_t predictor;  // the block header's predictor index, recorded only
    uint16_t delta;     // unsigned: header values of 0x8000 and more are large steps
    int16_t sample1;    // most recent output sample
    int16_t sample2;    // the one before
    int16_t coef1;      // multiplies sample1, 256 = 1.0
    int16_t coef2;      // multiplies sample2
};

static_assert(sizeof(MSADPCM_ChannelState) == 12);
static_assert(offsetof(MSADPCM_ChannelState, delta) == 2);
static_assert(offsetof(MSADPCM_ChannelState, coef2) == 10);

}  // namespace adpcmdec_vorn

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
    uint8_t pending;    // staged samples not yet written; 0 between calls
    uint8_t vectorUnit;  // SIMD code usable here, found at set-up (decoder/vector_unit.h)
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
static_assert(offsetof(ADPCM_DecState, vectorUnit) == 103);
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
// ---- src/decoder/format_setup.h ----
// Reading the stream description into a cleared state.


namespace adpcmdec_vorn {

// Whether set-up accepts the description; tests nothing it need not.
bool isSupportedFormat(const ADPCM_FormatInfo &info);

// Fills a cleared state from an accepted description and chooses putData.
void setUpState(ADPCM_DecState &st, const ADPCM_FormatInfo &info);

}  // namespace adpcmdec_vorn
// ---- src/decoder/routines.h ----
// The four decoding routines, one per format and channel layout. Each is the
// block walker instantiated with its layout.

#include <cstdint>


namespace adpcmdec_vorn {

void wav_MSADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_MSADPCMPutDataST(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out);
void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out);

}  // namespace adpcmdec_vorn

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
// ---- src/decoder/format_setup.cpp ----

#include <cstring>

// ---- src/decoder/vector_unit.h ----
// Which SIMD code the decoder may run. Set-up asks the processor once and
// records the answer in the state, so a decode call needs neither a CPU
// query (CPUID traps to the hypervisor on virtual machines and costs
// microseconds) nor a global cache of the answer.

#include <cstdint>

// Defining ADPCMDEC_HAVE_AVX2_PATHS as 0 builds without the AVX2 code.
#ifndef ADPCMDEC_HAVE_AVX2_PATHS
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ADPCMDEC_HAVE_AVX2_PATHS 1
#else
#define ADPCMDEC_HAVE_AVX2_PATHS 0
#endif
#endif

namespace adpcmdec_vorn {

inline constexpr uint8_t kVectorUnitNone = 0;  // the portable code only
inline constexpr uint8_t kVectorUnitAvx2 = 1;  // AVX2 usable (processor and OS)

uint8_t detectVectorUnit();

}  // namespace adpcmdec_vorn

namespace adpcmdec_vorn {
namespace {

// Extra data is the cbSize tail of a WAVE format chunk: 16-bit words in host
// byte order, at any alignment.
uint16_t extraWord(const ADPCM_FormatInfo &info, std::size_t byteOffset) {
    uint16_t word;
    std::memcpy(&word, static_cast<const unsigned char *>(info.extraData) + byteOffset, sizeof word);
    return word;
}

void setUpDvi(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    if (info.extraSize >= 2 && info.extraData != nullptr) st.samplesPerBlock = extraWord(info, 0);
    st.putData = st.channels == 2 ? wav_DviADPCMPutData_ST : wav_DviADPCMPutDataMono;
}

// Pairs 0..6 of the stream are never read: indices 0..6 always use the
// standard table. Pairs 7..numCoef-1 are copied only when numCoef is 8..17
// and the extra data holds the whole list; otherwise no pair at all is
// copied, and numCoef stays as read.
void copyCustomPairs(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    const unsigned numCoef = st.numCoef;
    if (numCoef < 8 || numCoef > 7 + kCustomCoefSlots) return;
    if (info.extraSize < 4 * (numCoef + 1)) return;
    for (unsigned pair = 7; pair < numCoef; ++pair) {
        st.customCoef[pair - 7][0] = static_cast<int16_t>(extraWord(info, 4 + 4 * pair));
        st.customCoef[pair - 7][1] = static_cast<int16_t>(extraWord(info, 6 + 4 * pair));
    }
}

void setUpMs(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    if (info.extraSize >= 4 && info.extraData != nullptr) {
        st.samplesPerBlock = extraWord(info, 0);
        st.numCoef = extraWord(info, 2);
        copyCustomPairs(st, info);
    }
    st.putData = st.channels == 2 ? wav_MSADPCMPutDataST : wav_MSADPCMPutDataMono;
}

}  // namespace

bool isSupportedFormat(const ADPCM_FormatInfo &info) {
    // The format code is compared whole: 0x00010011 is not IMA ADPCM.
    if (info.formatTag != ADPCM_FORMAT_DVIADPCM && info.formatTag != ADPCM_FORMAT_MSADPCM) return false;
    if (info.bitsPerSample != 4) return false;
    if (info.blockAlign == 0) return false;
    if (info.channels != 1 && info.channels != 2) return false;
    return true;
}

void setUpState(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    st.sampleRate = info.sampleRate;
    st.formatTag = static_cast<uint16_t>(info.formatTag);
    st.channels = info.channels;
    st.blockAlign = info.blockAlign;
    st.bitsPerSample = info.bitsPerSample;
    st.vectorUnit = detectVectorUnit();
    if (info.formatTag == ADPCM_FORMAT_DVIADPCM)
        setUpDvi(st, info);
    else
        setUpMs(st, info);
}

}  // namespace adpcmdec_vorn
// ---- src/decoder/vector_unit.cpp ----

#if ADPCMDEC_HAVE_AVX2_PATHS
#include <cpuid.h>
#endif

namespace adpcmdec_vorn {

#if ADPCMDEC_HAVE_AVX2_PATHS
uint8_t detectVectorUnit() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return kVectorUnitNone;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return kVectorUnitNone;
    // The OS must save the YMM registers on a context switch (XCR0 bits 1, 2).
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 6u) != 6u) return kVectorUnitNone;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return kVectorUnitNone;
    return (ebx & bit_AVX2) != 0 ? kVectorUnitAvx2 : kVectorUnitNone;
}
#else
uint8_t detectVectorUnit() { return kVectorUnitNone; }
#endif

}  // namespace adpcmdec_vorn
// ---- src/msadpcm/ms_blocks_avx2.cpp ----
// ---- src/msadpcm/ms_blocks_avx2.h ----
// Whole Microsoft ADPCM blocks decoded eight channels at a time with AVX2
// (decoder/avx2_lanes.h). Same samples and final channel records as the
// layouts' block-by-block decoding; only called when set-up found AVX2.

#include <cstdint>


namespace adpcmdec_vorn {

#if ADPCMDEC_HAVE_AVX2_PATHS
void msMonoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
void msStereoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
#endif

}  // namespace adpcmdec_vorn

#if ADPCMDEC_HAVE_AVX2_PATHS

// ---- src/decoder/avx2_lanes.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_AVX2_LANES_H
#define ADPCMDEC_DROP_SRC_DECODER_AVX2_LANES_H
// Shared pieces of the AVX2 block decoders. Every block header resets the
// channel state, so separate blocks, and the two channels of a stereo block,
// decode independently: each of the eight 32-bit lanes of a register carries
// one channel of one block. A mono group is eight blocks; a stereo group is
// four, its left channels in the even lanes and right ones in the odd lanes.
// A group with fewer blocks repeats its last block in the spare lanes, which
// then store the same samples to the same places.
//
// Only included by the AVX2 translation units; the functions with vector
// instructions carry the target attribute, so the rest of the library stays
// baseline x86-64.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// ---- src/decoder/fast_walker.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H
#define ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H
// The block walker that the four routines run: the same framing, consumption
// and block positions as walkBlocks (block_walker.h), which stays the
// reference, but with no staging. Samples go straight to the output, runs of
// data units are decoded with the channel state in registers, and whole
// blocks may be decoded together.
//
// Beyond BlockLayout a layout supplies:
//   units(st, in, n, out):         n data units of one block, in order
//   blocks(st, in, n, align, out): n whole well-formed blocks of `align`
//                                  bytes; the channel records end as the
//                                  last block leaves them

#include <concepts>
#include <cstdint>

// ---- src/decoder/block_walker.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H
#define ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H
// The one loop behind all four decoding routines.
//
// A Layout supplies the framing of its block format:
//   headerSize, headerSamples: bytes and samples of a block header
//   unitSize, unitSamples:     bytes and samples of a data unit
//   header(st, in, stage), unit(st, in, stage): decode one header or unit,
//     updating the channel records and staging the samples so that the first
//     in output order sits in the highest slot.

#include <concepts>
#include <cstdint>


namespace adpcmdec_vorn {

template <class Layout>
concept BlockLayout = requires(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
    { Layout::headerSize } -> std::convertible_to<uint32_t>;
    { Layout::unitSize } -> std::convertible_to<uint32_t>;
    Layout::header(st, in, stage);
    Layout::unit(st, in, stage);
};

template <BlockLayout Layout>
void walkBlocks(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= kStageSlots && Layout::unitSamples <= kStageSlots);
    // The output bound that ADPCM_Decode relies on: at most two samples per
    // consumed byte.
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    uint32_t left = inBytes;
    uint16_t pos = st->blockPos;
    uint32_t written = 0;
    // Nothing is ever staged between calls (pending is 0 whenever a call
    // returns), so a call starts with an empty stage.
    unsigned staged = 0;

    for (;;) {
        while (staged > 0) {
            --staged;
            out[written++] = st->stage[staged];
        }
        if (pos == 0) {
            if (left < Layout::headerSize) break;
            Layout::header(*st, in, st->stage);
            in += Layout::headerSize;
            left -= Layout::headerSize;
            // No end-of-block test after a header: a block must hold at least
            // one data unit to end where blockAlign says.
            pos = Layout::headerSize;
            staged = Layout::headerSamples;
        } else {
            if (left < Layout::unitSize) break;
            Layout::unit(*st, in, st->stage);
            in += Layout::unitSize;
            left -= Layout::unitSize;
            staged = Layout::unitSamples;
            // 16-bit position: in a block that never matches blockAlign (too
            // short, or not header + whole units) it wraps to 0 after 64 KiB
            // and the next bytes are read as a header.
            pos = static_cast<uint16_t>(pos + Layout::unitSize);
            if (pos == blockAlign) pos = 0;
        }
    }

    st->blockPos = pos;
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = written;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H

namespace adpcmdec_vorn {

template <class Layout>
concept RunLayout = BlockLayout<Layout> &&
                    requires(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t align, int16_t *out) {
                        Layout::units(st, in, n, out);
                        Layout::blocks(st, in, n, align, out);
                    };

// Whether a block of `blockAlign` bytes is a header and at least one whole
// data unit, so that the end-of-block test matches after its last unit.
template <class Layout>
constexpr bool isWellFormedBlock(uint32_t blockAlign) {
    return blockAlign >= Layout::headerSize + Layout::unitSize && (blockAlign - Layout::headerSize) % Layout::unitSize == 0;
}

// The samples of one well-formed block of `blockAlign` bytes.
template <class Layout>
constexpr uint32_t blockSamples(uint32_t blockAlign) {
    return Layout::headerSamples + (blockAlign - Layout::headerSize) / Layout::unitSize * Layout::unitSamples;
}

// Whole blocks one after another: each header, then its units as one run.
template <class Layout>
void decodeBlocksInTurn(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    for (uint32_t b = 0; b < n; ++b) {
        Layout::header(st, in, st.stage);
        for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st.stage[k - 1];
        Layout::units(st, in + Layout::headerSize, units, out);
        in += blockAlign;
        out += units * Layout::unitSamples;
    }
}

// Where a run of data units from `pos` (not 0) returns the position to 0:
// the first point at or past which the reference's 16-bit count, moving in
// steps of U, equals blockAlign or wraps to 0. In a well-formed block that
// is blockAlign; in a block that never matches it, the wrap. Positions off
// the unit grid (only a state that the walker did not write holds one) may
// match blockAlign after the wrap, or never end.
template <class Layout>
constexpr uint32_t unitRunEnd(uint32_t pos, uint32_t blockAlign) {
    constexpr uint32_t U = Layout::unitSize;
    if (blockAlign > pos && (blockAlign - pos) % U == 0) return blockAlign;
    if ((0x10000u - pos) % U == 0) return 0x10000u;
    if ((blockAlign + 0x10000u - pos) % U == 0) return blockAlign + 0x10000u;
    return UINT32_MAX;
}

template <RunLayout Layout>
void walkBlocksFast(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);
    constexpr uint32_t H = Layout::headerSize;
    constexpr uint32_t U = Layout::unitSize;

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    const bool wellFormed = isWellFormedBlock<Layout>(blockAlign);
    uint32_t left = inBytes;
    uint32_t pos = st->blockPos;
    int16_t *const outStart = out;

    for (;;) {
        if (pos == 0) {
            if (wellFormed && left >= blockAlign) {
                const uint32_t n = left / blockAlign;
                Layout::blocks(*st, in, n, blockAlign, out);
                in += n * blockAlign;
                left -= n * blockAlign;
                out += n * blockSamples<Layout>(blockAlign);
                continue;
            }
            if (left < H) break;
            Layout::header(*st, in, st->stage);
            for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st->stage[k - 1];
            in += H;
            left -= H;
            pos = H;
        }
        const uint32_t end = unitRunEnd<Layout>(pos, blockAlign);
        uint32_t n = (end - pos) / U;
        if (left / U < n) n = left / U;
        if (n == 0) break;
        Layout::units(*st, in, n, out);
        in += n * U;
        left -= n * U;
        out += n * Layout::unitSamples;
        pos += n * U;
        if (pos == end) pos = 0;
        pos &= 0xFFFFu;
    }

    st->blockPos = static_cast<uint16_t>(pos);
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = static_cast<uint32_t>(out - outStart);
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H

#define ADPCMDEC_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace adpcmdec_vorn::avx2 {

inline constexpr unsigned kLanes = 8;

// The block of the call that each lane of a group decodes.
struct LaneBlocks {
    uint32_t block[kLanes];
};

inline LaneBlocks laneBlocks(uint32_t first, uint32_t count, unsigned channels) {
    LaneBlocks lb{};
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        const uint32_t k = lane / channels;
        lb.block[lane] = first + (k < count ? k : count - 1);
    }
    return lb;
}

// Decodes the headers of the lanes' blocks, writing their samples, and
// gives each lane its channel's starting state from the format's channel
// records (`ms` or `dvi`).
template <class Layout, class Channel>
void startLanes(ADPCM_DecState &st, Channel (ADPCM_DecState::*records)[2], unsigned channels, const uint8_t *in,
                const LaneBlocks &lb, uint16_t blockAlign, int16_t *out, Channel (&lanes)[kLanes]) {
    for (unsigned lane = 0; lane < kLanes; lane += channels) {
        const uint32_t b = lb.block[lane];
        if (lane == 0 || b != lb.block[lane - 1]) {
            Layout::header(st, in + b * blockAlign, st.stage);
            int16_t *o = out + b * blockSamples<Layout>(blockAlign);
            for (unsigned k = Layout::headerSamples; k > 0; --k) *o++ = st.stage[k - 1];
        }
        for (unsigned c = 0; c < channels; ++c) lanes[lane + c] = (st.*records)[c];
    }
}

// Continues each of `count` blocks from `first` with the portable code from
// its lanes' states after the `doneBytes` of data that the lanes decoded,
// block by block, so that the last block leaves the channel records.
template <class Layout, class Channel>
void finishLanes(ADPCM_DecState &st, Channel (ADPCM_DecState::*records)[2], unsigned channels, const uint8_t *in,
                 uint32_t first, uint32_t count, uint16_t blockAlign, uint32_t doneBytes, int16_t *out,
                 const Channel (&lanes)[kLanes]) {
    const uint32_t units = (blockAlign - Layout::headerSize - doneBytes) / Layout::unitSize;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = first + k;
        for (unsigned c = 0; c < channels; ++c) (st.*records)[c] = lanes[k * channels + c];
        Layout::units(st, in + b * blockAlign + Layout::headerSize + doneBytes, units,
                      out + b * blockSamples<Layout>(blockAlign) + Layout::headerSamples +
                          doneBytes / Layout::unitSize * Layout::unitSamples);
    }
}

// Byte offsets from the call's input of each lane's first 32-bit code word.
struct LaneOffsets {
    uint32_t at[kLanes];
};

inline LaneOffsets laneOffsets(const LaneBlocks &lb, uint32_t blockAlign, const uint32_t (&laneStart)[kLanes]) {
    LaneOffsets lo{};
    for (unsigned lane = 0; lane < kLanes; ++lane) lo.at[lane] = lb.block[lane] * blockAlign + laneStart[lane];
    return lo;
}

// One code word per lane, `step` bytes after each lane's first. Eight scalar
// loads and inserts: on current processors faster than vpgatherdd. x86 is
// little-endian, as the stream is.
ADPCMDEC_AVX2 __m256i loadWords(const uint8_t *in, const LaneOffsets &lo, uint32_t step) {
    int32_t w[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + lo.at[lane] + step, sizeof w[lane]);
    return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

ADPCMDEC_AVX2 __m256i loadLanes(const int32_t (&v)[kLanes]) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v));
}

ADPCMDEC_AVX2 void storeLanes(int32_t (&v)[kLanes], __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(v), x);
}

// The 4-bit code at bit `shift` of each lane's word, as a signed number
// (-8..7) and with its low three bits in the lowest bits (for vpermd).
template <int shift>
ADPCMDEC_AVX2 __m256i signedCode(__m256i words) {
    return _mm256_srai_epi32(_mm256_slli_epi32(words, 28 - shift), 28);
}
template <int shift>
ADPCMDEC_AVX2 __m256i codeBits(__m256i words) {
    return shift == 0 ? words : _mm256_srli_epi32(words, shift);
}

ADPCMDEC_AVX2 __m256i saturate16(__m256i v) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
}

// Two steps' samples as int16, the first step's four lanes of each 128-bit
// half in words 0-3 of that half and the second step's in words 4-7: from
// int32 lanes, or from steps already packed into words 0-3.
ADPCMDEC_AVX2 __m256i packSteps(__m256i first, __m256i second) { return _mm256_packs_epi32(first, second); }
ADPCMDEC_AVX2 __m256i joinPackedSteps(__m256i first, __m256i second) { return _mm256_unpacklo_epi64(first, second); }

// Eight steps of eight mono lanes, as four packSteps pairs, to eight
// consecutive samples at each lane's output.
ADPCMDEC_AVX2 void storeMonoSteps(__m256i p01, __m256i p23, __m256i p45, __m256i p67, int16_t *const (&out)[kLanes]) {
    // Per 128-bit half (lanes 0-3 low, 4-7 high): a 8x4 -> 4x8 transpose.
    const __m256i t0 = _mm256_unpacklo_epi16(p01, p23);
    const __m256i t1 = _mm256_unpackhi_epi16(p01, p23);
    const __m256i t2 = _mm256_unpacklo_epi16(p45, p67);
    const __m256i t3 = _mm256_unpackhi_epi16(p45, p67);
    const __m256i u0 = _mm256_unpacklo_epi16(t0, t1);
    const __m256i u1 = _mm256_unpackhi_epi16(t0, t1);
    const __m256i u2 = _mm256_unpacklo_epi16(t2, t3);
    const __m256i u3 = _mm256_unpackhi_epi16(t2, t3);
    const __m256i r0 = _mm256_unpacklo_epi64(u0, u2);
    const __m256i r1 = _mm256_unpackhi_epi64(u0, u2);
    const __m256i r2 = _mm256_unpacklo_epi64(u1, u3);
    const __m256i r3 = _mm256_unpackhi_epi64(u1, u3);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0]), _mm256_castsi256_si128(r0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1]), _mm256_castsi256_si128(r1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2]), _mm256_castsi256_si128(r2));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3]), _mm256_castsi256_si128(r3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[4]), _mm256_extracti128_si256(r0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[5]), _mm256_extracti128_si256(r1, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[6]), _mm256_extracti128_si256(r2, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[7]), _mm256_extracti128_si256(r3, 1));
}

// Four steps of four stereo blocks (left, right lane pairs), as two
// packSteps pairs, to eight interleaved samples `at` samples past each
// block's output.
ADPCMDEC_AVX2 void storeStereoSteps(__m256i p01, __m256i p23, int16_t *const (&out)[kLanes / 2], unsigned at = 0) {
    // Each left-right pair is one 32-bit element after packing.
    const __m256i t0 = _mm256_unpacklo_epi32(p01, p23);
    const __m256i t1 = _mm256_unpackhi_epi32(p01, p23);
    const __m256i r0 = _mm256_unpacklo_epi32(t0, t1);
    const __m256i r1 = _mm256_unpackhi_epi32(t0, t1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0] + at), _mm256_castsi256_si128(r0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1] + at), _mm256_castsi256_si128(r1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2] + at), _mm256_extracti128_si256(r0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3] + at), _mm256_extracti128_si256(r1, 1));
}

// Whole blocks of one layout in lane groups: the headers with the portable
// code, the data eight lanes at a time one 32-bit code word per lane, and
// the bytes left at the end of each block, too few for a word, with the
// portable code again. `Group` supplies what is the format's own:
//   Layout, Channel    the block layout and its channel record
//   records            the decoder state's channel records (`ms` or `dvi`)
//   channels           1: a lane a block; 2: a lane a channel of a block
//   wordBytes          the block's bytes that one pass of the loop covers
//                      (a word, or a stereo unit of one word per channel)
//   laneStart          each lane's first word, from the start of its block
//   State, load, store the lanes' channel state in registers, from and to
//                      eight channel records
//   decode(v, w, out)  one word per lane to its samples at the blocks'
//                      `out` pointers, as the layout orders them
template <class Group>
ADPCMDEC_AVX2 void decodeLaneGroups(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign,
                                    int16_t *out) {
    using Layout = typename Group::Layout;
    constexpr unsigned kChannels = Group::channels;
    constexpr unsigned kBlocks = kLanes / kChannels;
    constexpr uint32_t kWordBytes = Group::wordBytes;
    static_assert(kWordBytes % Layout::unitSize == 0);
    constexpr uint32_t kWordSamples = kWordBytes / Layout::unitSize * Layout::unitSamples;  // per block
    const uint32_t words = (blockAlign - Layout::headerSize) / kWordBytes;
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    for (uint32_t first = 0; first < n; first += kBlocks) {
        const uint32_t count = n - first < kBlocks ? n - first : kBlocks;
        const LaneBlocks lb = laneBlocks(first, count, kChannels);
        typename Group::Channel ch[kLanes];
        startLanes<Layout>(st, Group::records, kChannels, in, lb, blockAlign, out, ch);
        typename Group::State v = Group::load(ch);
        const LaneOffsets offsets = laneOffsets(lb, blockAlign, Group::laneStart);
        int16_t *o[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) o[k] = out + lb.block[k * kChannels] * spb + Layout::headerSamples;
        for (uint32_t w = 0; w < words; ++w) {
            Group::decode(v, loadWords(in, offsets, kWordBytes * w), o);
            for (auto &p : o) p += kWordSamples;
        }
        Group::store(v, ch);
        finishLanes<Layout>(st, Group::records, kChannels, in, first, count, blockAlign, kWordBytes * words, out, ch);
    }
}

}  // namespace adpcmdec_vorn::avx2
#endif  // ADPCMDEC_DROP_SRC_DECODER_AVX2_LANES_H
// ---- src/msadpcm/ms_layouts.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_LAYOUTS_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_LAYOUTS_H
// Block layouts of Microsoft ADPCM for the block walker.
//
// Mono block:   predictor(1) delta(2) sample1(2) sample2(2), then data bytes,
//               high nibble first.
// Stereo block: the same four fields for both channels, grouped by field,
//               left before right (14 bytes); each data byte holds the left
//               code in bits 4..7 and the right code in bits 0..3.
// sample2 is the block's first output sample, sample1 its second.

#include <cstdint>

// ---- src/decoder/byte_reader.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
#define ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
// Little-endian field reads from compressed input. Block headers put 16-bit
// fields at odd offsets, so nothing here assumes alignment.

#include <cstdint>

namespace adpcmdec_vorn {

inline uint16_t readU16le(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline int16_t readS16le(const uint8_t *p) {
    return static_cast<int16_t>(readU16le(p));
}

inline unsigned lowNibble(uint8_t b) { return b & 0x0Fu; }
inline unsigned highNibble(uint8_t b) { return static_cast<unsigned>(b) >> 4; }

inline int16_t saturateToInt16(int32_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
// ---- src/msadpcm/ms_decode_nibble.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_DECODE_NIBBLE_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_DECODE_NIBBLE_H
// One Microsoft ADPCM code to one sample.

#include <cstdint>

// ---- src/msadpcm/ms_tables.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_TABLES_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_TABLES_H
// Constant tables of Microsoft ADPCM, fixed point with 256 = 1.0.

#include <array>
#include <cstdint>

namespace adpcmdec_vorn {

struct MSADPCM_CoeffPair {
    int16_t coef1;
    int16_t coef2;
};

// The seven standard pairs, used for predictor indices 0..6 whatever the
// stream's extra data lists there.
inline constexpr std::array<MSADPCM_CoeffPair, 7> MSADPCM_CoeffTable{{
    {256, 0},
    {512, -256},
    {0, 0},
    {192, 64},
    {240, 0},
    {460, -208},
    {392, -232},
}};

// Step adaptation by code (taken unsigned): codes 0..3 and 13..15 shrink the
// step, code 8 (-8) triples it.
inline constexpr std::array<int16_t, 16> MSADPCM_AdaptTable{
    230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230,
};

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_TABLES_H

namespace adpcmdec_vorn {

[[gnu::always_inline]] inline int16_t MSADPCM_DecodeNibble(MSADPCM_ChannelState &ch, unsigned code) {
    const int32_t signedCode = static_cast<int32_t>(code ^ 8u) - 8;  // -8..7
    // Each product fits 32 bits, but their sum may not (two products of
    // -32768 * -32768 make 2^31): the sum wraps like 32-bit hardware, then
    // the arithmetic shift rounds toward minus infinity (-192 >> 8 == -1).
    const uint32_t sum = static_cast<uint32_t>(ch.sample1 * ch.coef1) + static_cast<uint32_t>(ch.sample2 * ch.coef2);
    const int32_t prediction = static_cast<int32_t>(sum) >> 8;
    const int16_t sample = saturateToInt16(prediction + signedCode * static_cast<int32_t>(ch.delta));

    // The floor of 16 comes before the cut to 16 bits: a product that
    // reaches 65536 stores a delta of 0.
    uint32_t nextDelta = (static_cast<uint32_t>(ch.delta) * static_cast<uint32_t>(MSADPCM_AdaptTable[code])) >> 8;
    if (nextDelta < 16) nextDelta = 16;
    ch.delta = static_cast<uint16_t>(nextDelta);

    ch.sample2 = ch.sample1;
    ch.sample1 = sample;
    return sample;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_DECODE_NIBBLE_H
// ---- src/msadpcm/ms_header.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_HEADER_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_HEADER_H
// Block-header fields shared by the two Microsoft ADPCM layouts.

#include <cstdint>


namespace adpcmdec_vorn {

// The pair a header's predictor index selects. Indices 7..16 take the
// custom pairs copied at set-up ((0, 0) where none was copied); 17..255 name
// no pair and decode with (0, 0), the value of an unfilled custom slot.
inline MSADPCM_CoeffPair msCoeffPair(const ADPCM_DecState &st, uint8_t predictor) {
    constexpr unsigned kBuiltInPairs = MSADPCM_CoeffTable.size();
    if (predictor < kBuiltInPairs) return MSADPCM_CoeffTable[predictor];
    const unsigned slot = predictor - kBuiltInPairs;
    if (slot < kCustomCoefSlots) return {st.customCoef[slot][0], st.customCoef[slot][1]};
    return {0, 0};
}

inline void msStartChannel(const ADPCM_DecState &st, MSADPCM_ChannelState &ch, uint8_t predictor, uint16_t delta,
                           int16_t sample1, int16_t sample2) {
    const MSADPCM_CoeffPair pair = msCoeffPair(st, predictor);
    ch.predictor = predictor;
    ch.delta = delta;  // used unfloored for the block's first code
    ch.sample1 = sample1;
    ch.sample2 = sample2;
    ch.coef1 = pair.coef1;
    ch.coef2 = pair.coef2;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_HEADER_H

namespace adpcmdec_vorn {

struct MsMonoLayout {
    static constexpr uint32_t headerSize = 7;
    static constexpr unsigned headerSamples = 2;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &ch = st.ms[0];
        msStartChannel(st, ch, in[0], readU16le(in + 1), readS16le(in + 3), readS16le(in + 5));
        stage[1] = ch.sample2;
        stage[0] = ch.sample1;
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &ch = st.ms[0];
        stage[1] = MSADPCM_DecodeNibble(ch, highNibble(in[0]));
        stage[0] = MSADPCM_DecodeNibble(ch, lowNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        MSADPCM_ChannelState ch = st.ms[0];
        // Each byte read once: the int16 stores could alias the input.
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(ch, highNibble(byte));
            out[2 * i + 1] = MSADPCM_DecodeNibble(ch, lowNibble(byte));
        }
        st.ms[0] = ch;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2 && n >= 2) return msMonoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<MsMonoLayout>(st, in, n, blockAlign, out);
    }
};

struct MsStereoLayout {
    static constexpr uint32_t headerSize = 14;
    static constexpr unsigned headerSamples = 4;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &left = st.ms[0];
        MSADPCM_ChannelState &right = st.ms[1];
        msStartChannel(st, left, in[0], readU16le(in + 2), readS16le(in + 6), readS16le(in + 10));
        msStartChannel(st, right, in[1], readU16le(in + 4), readS16le(in + 8), readS16le(in + 12));
        stage[3] = left.sample2;
        stage[2] = right.sample2;
        stage[1] = left.sample1;
        stage[0] = right.sample1;
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[1] = MSADPCM_DecodeNibble(st.ms[0], highNibble(in[0]));
        stage[0] = MSADPCM_DecodeNibble(st.ms[1], lowNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        MSADPCM_ChannelState left = st.ms[0];
        MSADPCM_ChannelState right = st.ms[1];
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(left, highNibble(byte));
            out[2 * i + 1] = MSADPCM_DecodeNibble(right, lowNibble(byte));
        }
        st.ms[0] = left;
        st.ms[1] = right;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2) return msStereoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<MsStereoLayout>(st, in, n, blockAlign, out);
    }
};

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_LAYOUTS_H

namespace adpcmdec_vorn {
namespace {

using namespace avx2;

// The channel state of eight lanes: sample1 in the low and sample2 in the
// high 16 bits of one lane (so that vpmaddwd forms the prediction sum, with
// the same 32-bit wrap as the scalar step), the coefficients likewise, and
// delta. `last` holds sample1 once more, saturated and packed into words 0-3
// of each 128-bit half: the form in which a step's new sample comes out.
struct MsLanes {
    __m256i samples, coefs, delta, last;
};

// MSADPCM_DecodeNibble in eight lanes for the code at bit `shift`; returns
// the new samples packed as in `last`.
template <int shift>
ADPCMDEC_AVX2 __m256i msStep(MsLanes &v, __m256i words) {
    const __m256i adaptLow = _mm256_setr_epi32(230, 230, 230, 230, 307, 409, 512, 614);
    const __m256i adaptHigh = _mm256_setr_epi32(768, 614, 512, 409, 307, 230, 230, 230);
    static_assert(MSADPCM_AdaptTable[0] == 230 && MSADPCM_AdaptTable[7] == 614 && MSADPCM_AdaptTable[8] == 768 &&
                  MSADPCM_AdaptTable[15] == 230);
    const __m256i code = signedCode<shift>(words);
    const __m256i low3 = codeBits<shift>(words);
    const __m256i prediction = _mm256_srai_epi32(_mm256_madd_epi16(v.samples, v.coefs), 8);
    // vpackssdw saturates to int16; interleaving with the previous sample
    // gives the next (sample1, sample2) lanes. One instruction shorter on the
    // serial path than a 32-bit clamp and a blend.
    const __m256i sample = _mm256_packs_epi32(_mm256_add_epi32(prediction, _mm256_mullo_epi32(code, v.delta)), v.last);
    v.samples = _mm256_unpacklo_epi16(sample, v.last);
    v.last = sample;
    // Codes 8..15 are the negative ones: the sign picks the upper table half.
    const __m256i adapt =
        _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(adaptLow, low3), _mm256_permutevar8x32_epi32(adaptHigh, low3), code);
    const __m256i next = _mm256_max_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(v.delta, adapt), 8), _mm256_set1_epi32(16));
    v.delta = _mm256_and_si256(next, _mm256_set1_epi32(0xFFFF));
    return sample;
}

// Two int16 in one lane, `low` in bits 0-15 and `high` in bits 16-31.
constexpr int32_t pairLane(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// What both layouts share: the channel records and their lanes.
struct MsGroup {
    using Channel = MSADPCM_ChannelState;
    using State = MsLanes;
    static constexpr auto records = &ADPCM_DecState::ms;

    ADPCMDEC_AVX2 static MsLanes load(const MSADPCM_ChannelState (&ch)[kLanes]) {
        int32_t samples[kLanes], coefs[kLanes], delta[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            samples[lane] = pairLane(ch[lane].sample1, ch[lane].sample2);
            coefs[lane] = pairLane(ch[lane].coef1, ch[lane].coef2);
            delta[lane] = ch[lane].delta;
        }
        const __m256i pairs = loadLanes(samples);
        const __m256i sample1 = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
        return {pairs, loadLanes(coefs), loadLanes(delta), _mm256_packs_epi32(sample1, sample1)};
    }

    ADPCMDEC_AVX2 static void store(const MsLanes &v, MSADPCM_ChannelState (&ch)[kLanes]) {
        int32_t samples[kLanes], delta[kLanes];
        storeLanes(samples, v.samples);
        storeLanes(delta, v.delta);
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            ch[lane].sample1 = static_cast<int16_t>(static_cast<uint32_t>(samples[lane]) & 0xFFFFu);
            ch[lane].sample2 = static_cast<int16_t>(static_cast<uint32_t>(samples[lane]) >> 16);
            ch[lane].delta = static_cast<uint16_t>(delta[lane]);
        }
    }
};

struct MsMonoGroup : MsGroup {
    using Layout = MsMonoLayout;
    static constexpr unsigned channels = 1;
    static constexpr uint32_t wordBytes = 4;
    static constexpr uint32_t laneStart[kLanes] = {7, 7, 7, 7, 7, 7, 7, 7};

    ADPCMDEC_AVX2 static void decode(MsLanes &v, __m256i word, int16_t *const (&out)[kLanes]) {
        // High nibble of each byte first.
        const __m256i s[8] = {msStep<4>(v, word),  msStep<0>(v, word),  msStep<12>(v, word), msStep<8>(v, word),
                              msStep<20>(v, word), msStep<16>(v, word), msStep<28>(v, word), msStep<24>(v, word)};
        storeMonoSteps(joinPackedSteps(s[0], s[1]), joinPackedSteps(s[2], s[3]), joinPackedSteps(s[4], s[5]),
                       joinPackedSteps(s[6], s[7]), out);
    }
};

struct MsStereoGroup : MsGroup {
    using Layout = MsStereoLayout;
    static constexpr unsigned channels = 2;
    static constexpr uint32_t wordBytes = 4;
    static constexpr uint32_t laneStart[kLanes] = {14, 14, 14, 14, 14, 14, 14, 14};

    ADPCMDEC_AVX2 static void decode(MsLanes &v, __m256i loaded, int16_t *const (&out)[kLanes / 2]) {
        // The right code (bits 0-3) moves up to where the left one sits (4-7).
        const __m256i word = _mm256_sllv_epi32(loaded, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
        const __m256i s[4] = {msStep<4>(v, word), msStep<12>(v, word), msStep<20>(v, word), msStep<28>(v, word)};
        storeStereoSteps(joinPackedSteps(s[0], s[1]), joinPackedSteps(s[2], s[3]), out);
    }
};

}  // namespace

__attribute__((target("avx2"))) void msMonoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n,
                                                      uint16_t blockAlign, int16_t *out) {
    decodeLaneGroups<MsMonoGroup>(st, in, n, blockAlign, out);
}

__attribute__((target("avx2"))) void msStereoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n,
                                                        uint16_t blockAlign, int16_t *out) {
    decodeLaneGroups<MsStereoGroup>(st, in, n, blockAlign, out);
}

}  // namespace adpcmdec_vorn

#endif
// ---- src/imaadpcm/dvi_blocks_avx2.cpp ----
// ---- src/imaadpcm/dvi_blocks_avx2.h ----
// Whole IMA ADPCM blocks decoded eight channels at a time with AVX2
// (decoder/avx2_lanes.h). Same samples and final channel records as the
// layouts' block-by-block decoding; only called when set-up found AVX2.

#include <cstdint>


namespace adpcmdec_vorn {

#if ADPCMDEC_HAVE_AVX2_PATHS
void dviMonoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
void dviStereoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out);
#endif

}  // namespace adpcmdec_vorn

#if ADPCMDEC_HAVE_AVX2_PATHS

// ---- src/decoder/avx2_lanes.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_AVX2_LANES_H
#define ADPCMDEC_DROP_SRC_DECODER_AVX2_LANES_H
// Shared pieces of the AVX2 block decoders. Every block header resets the
// channel state, so separate blocks, and the two channels of a stereo block,
// decode independently: each of the eight 32-bit lanes of a register carries
// one channel of one block. A mono group is eight blocks; a stereo group is
// four, its left channels in the even lanes and right ones in the odd lanes.
// A group with fewer blocks repeats its last block in the spare lanes, which
// then store the same samples to the same places.
//
// Only included by the AVX2 translation units; the functions with vector
// instructions carry the target attribute, so the rest of the library stays
// baseline x86-64.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// ---- src/decoder/fast_walker.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H
#define ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H
// The block walker that the four routines run: the same framing, consumption
// and block positions as walkBlocks (block_walker.h), which stays the
// reference, but with no staging. Samples go straight to the output, runs of
// data units are decoded with the channel state in registers, and whole
// blocks may be decoded together.
//
// Beyond BlockLayout a layout supplies:
//   units(st, in, n, out):         n data units of one block, in order
//   blocks(st, in, n, align, out): n whole well-formed blocks of `align`
//                                  bytes; the channel records end as the
//                                  last block leaves them

#include <concepts>
#include <cstdint>

// ---- src/decoder/block_walker.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H
#define ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H
// The one loop behind all four decoding routines.
//
// A Layout supplies the framing of its block format:
//   headerSize, headerSamples: bytes and samples of a block header
//   unitSize, unitSamples:     bytes and samples of a data unit
//   header(st, in, stage), unit(st, in, stage): decode one header or unit,
//     updating the channel records and staging the samples so that the first
//     in output order sits in the highest slot.

#include <concepts>
#include <cstdint>


namespace adpcmdec_vorn {

template <class Layout>
concept BlockLayout = requires(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
    { Layout::headerSize } -> std::convertible_to<uint32_t>;
    { Layout::unitSize } -> std::convertible_to<uint32_t>;
    Layout::header(st, in, stage);
    Layout::unit(st, in, stage);
};

template <BlockLayout Layout>
void walkBlocks(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= kStageSlots && Layout::unitSamples <= kStageSlots);
    // The output bound that ADPCM_Decode relies on: at most two samples per
    // consumed byte.
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    uint32_t left = inBytes;
    uint16_t pos = st->blockPos;
    uint32_t written = 0;
    // Nothing is ever staged between calls (pending is 0 whenever a call
    // returns), so a call starts with an empty stage.
    unsigned staged = 0;

    for (;;) {
        while (staged > 0) {
            --staged;
            out[written++] = st->stage[staged];
        }
        if (pos == 0) {
            if (left < Layout::headerSize) break;
            Layout::header(*st, in, st->stage);
            in += Layout::headerSize;
            left -= Layout::headerSize;
            // No end-of-block test after a header: a block must hold at least
            // one data unit to end where blockAlign says.
            pos = Layout::headerSize;
            staged = Layout::headerSamples;
        } else {
            if (left < Layout::unitSize) break;
            Layout::unit(*st, in, st->stage);
            in += Layout::unitSize;
            left -= Layout::unitSize;
            staged = Layout::unitSamples;
            // 16-bit position: in a block that never matches blockAlign (too
            // short, or not header + whole units) it wraps to 0 after 64 KiB
            // and the next bytes are read as a header.
            pos = static_cast<uint16_t>(pos + Layout::unitSize);
            if (pos == blockAlign) pos = 0;
        }
    }

    st->blockPos = pos;
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = written;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H

namespace adpcmdec_vorn {

template <class Layout>
concept RunLayout = BlockLayout<Layout> &&
                    requires(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t align, int16_t *out) {
                        Layout::units(st, in, n, out);
                        Layout::blocks(st, in, n, align, out);
                    };

// Whether a block of `blockAlign` bytes is a header and at least one whole
// data unit, so that the end-of-block test matches after its last unit.
template <class Layout>
constexpr bool isWellFormedBlock(uint32_t blockAlign) {
    return blockAlign >= Layout::headerSize + Layout::unitSize && (blockAlign - Layout::headerSize) % Layout::unitSize == 0;
}

// The samples of one well-formed block of `blockAlign` bytes.
template <class Layout>
constexpr uint32_t blockSamples(uint32_t blockAlign) {
    return Layout::headerSamples + (blockAlign - Layout::headerSize) / Layout::unitSize * Layout::unitSamples;
}

// Whole blocks one after another: each header, then its units as one run.
template <class Layout>
void decodeBlocksInTurn(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    for (uint32_t b = 0; b < n; ++b) {
        Layout::header(st, in, st.stage);
        for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st.stage[k - 1];
        Layout::units(st, in + Layout::headerSize, units, out);
        in += blockAlign;
        out += units * Layout::unitSamples;
    }
}

// Where a run of data units from `pos` (not 0) returns the position to 0:
// the first point at or past which the reference's 16-bit count, moving in
// steps of U, equals blockAlign or wraps to 0. In a well-formed block that
// is blockAlign; in a block that never matches it, the wrap. Positions off
// the unit grid (only a state that the walker did not write holds one) may
// match blockAlign after the wrap, or never end.
template <class Layout>
constexpr uint32_t unitRunEnd(uint32_t pos, uint32_t blockAlign) {
    constexpr uint32_t U = Layout::unitSize;
    if (blockAlign > pos && (blockAlign - pos) % U == 0) return blockAlign;
    if ((0x10000u - pos) % U == 0) return 0x10000u;
    if ((blockAlign + 0x10000u - pos) % U == 0) return blockAlign + 0x10000u;
    return UINT32_MAX;
}

template <RunLayout Layout>
void walkBlocksFast(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);
    constexpr uint32_t H = Layout::headerSize;
    constexpr uint32_t U = Layout::unitSize;

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    const bool wellFormed = isWellFormedBlock<Layout>(blockAlign);
    uint32_t left = inBytes;
    uint32_t pos = st->blockPos;
    int16_t *const outStart = out;

    for (;;) {
        if (pos == 0) {
            if (wellFormed && left >= blockAlign) {
                const uint32_t n = left / blockAlign;
                Layout::blocks(*st, in, n, blockAlign, out);
                in += n * blockAlign;
                left -= n * blockAlign;
                out += n * blockSamples<Layout>(blockAlign);
                continue;
            }
            if (left < H) break;
            Layout::header(*st, in, st->stage);
            for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st->stage[k - 1];
            in += H;
            left -= H;
            pos = H;
        }
        const uint32_t end = unitRunEnd<Layout>(pos, blockAlign);
        uint32_t n = (end - pos) / U;
        if (left / U < n) n = left / U;
        if (n == 0) break;
        Layout::units(*st, in, n, out);
        in += n * U;
        left -= n * U;
        out += n * Layout::unitSamples;
        pos += n * U;
        if (pos == end) pos = 0;
        pos &= 0xFFFFu;
    }

    st->blockPos = static_cast<uint16_t>(pos);
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = static_cast<uint32_t>(out - outStart);
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H

#define ADPCMDEC_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace adpcmdec_vorn::avx2 {

inline constexpr unsigned kLanes = 8;

// The block of the call that each lane of a group decodes.
struct LaneBlocks {
    uint32_t block[kLanes];
};

inline LaneBlocks laneBlocks(uint32_t first, uint32_t count, unsigned channels) {
    LaneBlocks lb{};
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        const uint32_t k = lane / channels;
        lb.block[lane] = first + (k < count ? k : count - 1);
    }
    return lb;
}

// Decodes the headers of the lanes' blocks, writing their samples, and
// gives each lane its channel's starting state from the format's channel
// records (`ms` or `dvi`).
template <class Layout, class Channel>
void startLanes(ADPCM_DecState &st, Channel (ADPCM_DecState::*records)[2], unsigned channels, const uint8_t *in,
                const LaneBlocks &lb, uint16_t blockAlign, int16_t *out, Channel (&lanes)[kLanes]) {
    for (unsigned lane = 0; lane < kLanes; lane += channels) {
        const uint32_t b = lb.block[lane];
        if (lane == 0 || b != lb.block[lane - 1]) {
            Layout::header(st, in + b * blockAlign, st.stage);
            int16_t *o = out + b * blockSamples<Layout>(blockAlign);
            for (unsigned k = Layout::headerSamples; k > 0; --k) *o++ = st.stage[k - 1];
        }
        for (unsigned c = 0; c < channels; ++c) lanes[lane + c] = (st.*records)[c];
    }
}

// Continues each of `count` blocks from `first` with the portable code from
// its lanes' states after the `doneBytes` of data that the lanes decoded,
// block by block, so that the last block leaves the channel records.
template <class Layout, class Channel>
void finishLanes(ADPCM_DecState &st, Channel (ADPCM_DecState::*records)[2], unsigned channels, const uint8_t *in,
                 uint32_t first, uint32_t count, uint16_t blockAlign, uint32_t doneBytes, int16_t *out,
                 const Channel (&lanes)[kLanes]) {
    const uint32_t units = (blockAlign - Layout::headerSize - doneBytes) / Layout::unitSize;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = first + k;
        for (unsigned c = 0; c < channels; ++c) (st.*records)[c] = lanes[k * channels + c];
        Layout::units(st, in + b * blockAlign + Layout::headerSize + doneBytes, units,
                      out + b * blockSamples<Layout>(blockAlign) + Layout::headerSamples +
                          doneBytes / Layout::unitSize * Layout::unitSamples);
    }
}

// Byte offsets from the call's input of each lane's first 32-bit code word.
struct LaneOffsets {
    uint32_t at[kLanes];
};

inline LaneOffsets laneOffsets(const LaneBlocks &lb, uint32_t blockAlign, const uint32_t (&laneStart)[kLanes]) {
    LaneOffsets lo{};
    for (unsigned lane = 0; lane < kLanes; ++lane) lo.at[lane] = lb.block[lane] * blockAlign + laneStart[lane];
    return lo;
}

// One code word per lane, `step` bytes after each lane's first. Eight scalar
// loads and inserts: on current processors faster than vpgatherdd. x86 is
// little-endian, as the stream is.
ADPCMDEC_AVX2 __m256i loadWords(const uint8_t *in, const LaneOffsets &lo, uint32_t step) {
    int32_t w[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + lo.at[lane] + step, sizeof w[lane]);
    return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

ADPCMDEC_AVX2 __m256i loadLanes(const int32_t (&v)[kLanes]) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v));
}

ADPCMDEC_AVX2 void storeLanes(int32_t (&v)[kLanes], __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(v), x);
}

// The 4-bit code at bit `shift` of each lane's word, as a signed number
// (-8..7) and with its low three bits in the lowest bits (for vpermd).
template <int shift>
ADPCMDEC_AVX2 __m256i signedCode(__m256i words) {
    return _mm256_srai_epi32(_mm256_slli_epi32(words, 28 - shift), 28);
}
template <int shift>
ADPCMDEC_AVX2 __m256i codeBits(__m256i words) {
    return shift == 0 ? words : _mm256_srli_epi32(words, shift);
}

ADPCMDEC_AVX2 __m256i saturate16(__m256i v) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
}

// Two steps' samples as int16, the first step's four lanes of each 128-bit
// half in words 0-3 of that half and the second step's in words 4-7: from
// int32 lanes, or from steps already packed into words 0-3.
ADPCMDEC_AVX2 __m256i packSteps(__m256i first, __m256i second) { return _mm256_packs_epi32(first, second); }
ADPCMDEC_AVX2 __m256i joinPackedSteps(__m256i first, __m256i second) { return _mm256_unpacklo_epi64(first, second); }

// Eight steps of eight mono lanes, as four packSteps pairs, to eight
// consecutive samples at each lane's output.
ADPCMDEC_AVX2 void storeMonoSteps(__m256i p01, __m256i p23, __m256i p45, __m256i p67, int16_t *const (&out)[kLanes]) {
    // Per 128-bit half (lanes 0-3 low, 4-7 high): a 8x4 -> 4x8 transpose.
    const __m256i t0 = _mm256_unpacklo_epi16(p01, p23);
    const __m256i t1 = _mm256_unpackhi_epi16(p01, p23);
    const __m256i t2 = _mm256_unpacklo_epi16(p45, p67);
    const __m256i t3 = _mm256_unpackhi_epi16(p45, p67);
    const __m256i u0 = _mm256_unpacklo_epi16(t0, t1);
    const __m256i u1 = _mm256_unpackhi_epi16(t0, t1);
    const __m256i u2 = _mm256_unpacklo_epi16(t2, t3);
    const __m256i u3 = _mm256_unpackhi_epi16(t2, t3);
    const __m256i r0 = _mm256_unpacklo_epi64(u0, u2);
    const __m256i r1 = _mm256_unpackhi_epi64(u0, u2);
    const __m256i r2 = _mm256_unpacklo_epi64(u1, u3);
    const __m256i r3 = _mm256_unpackhi_epi64(u1, u3);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0]), _mm256_castsi256_si128(r0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1]), _mm256_castsi256_si128(r1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2]), _mm256_castsi256_si128(r2));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3]), _mm256_castsi256_si128(r3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[4]), _mm256_extracti128_si256(r0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[5]), _mm256_extracti128_si256(r1, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[6]), _mm256_extracti128_si256(r2, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[7]), _mm256_extracti128_si256(r3, 1));
}

// Four steps of four stereo blocks (left, right lane pairs), as two
// packSteps pairs, to eight interleaved samples `at` samples past each
// block's output.
ADPCMDEC_AVX2 void storeStereoSteps(__m256i p01, __m256i p23, int16_t *const (&out)[kLanes / 2], unsigned at = 0) {
    // Each left-right pair is one 32-bit element after packing.
    const __m256i t0 = _mm256_unpacklo_epi32(p01, p23);
    const __m256i t1 = _mm256_unpackhi_epi32(p01, p23);
    const __m256i r0 = _mm256_unpacklo_epi32(t0, t1);
    const __m256i r1 = _mm256_unpackhi_epi32(t0, t1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0] + at), _mm256_castsi256_si128(r0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[1] + at), _mm256_castsi256_si128(r1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2] + at), _mm256_extracti128_si256(r0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3] + at), _mm256_extracti128_si256(r1, 1));
}

// Whole blocks of one layout in lane groups: the headers with the portable
// code, the data eight lanes at a time one 32-bit code word per lane, and
// the bytes left at the end of each block, too few for a word, with the
// portable code again. `Group` supplies what is the format's own:
//   Layout, Channel    the block layout and its channel record
//   records            the decoder state's channel records (`ms` or `dvi`)
//   channels           1: a lane a block; 2: a lane a channel of a block
//   wordBytes          the block's bytes that one pass of the loop covers
//                      (a word, or a stereo unit of one word per channel)
//   laneStart          each lane's first word, from the start of its block
//   State, load, store the lanes' channel state in registers, from and to
//                      eight channel records
//   decode(v, w, out)  one word per lane to its samples at the blocks'
//                      `out` pointers, as the layout orders them
template <class Group>
ADPCMDEC_AVX2 void decodeLaneGroups(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign,
                                    int16_t *out) {
    using Layout = typename Group::Layout;
    constexpr unsigned kChannels = Group::channels;
    constexpr unsigned kBlocks = kLanes / kChannels;
    constexpr uint32_t kWordBytes = Group::wordBytes;
    static_assert(kWordBytes % Layout::unitSize == 0);
    constexpr uint32_t kWordSamples = kWordBytes / Layout::unitSize * Layout::unitSamples;  // per block
    const uint32_t words = (blockAlign - Layout::headerSize) / kWordBytes;
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    for (uint32_t first = 0; first < n; first += kBlocks) {
        const uint32_t count = n - first < kBlocks ? n - first : kBlocks;
        const LaneBlocks lb = laneBlocks(first, count, kChannels);
        typename Group::Channel ch[kLanes];
        startLanes<Layout>(st, Group::records, kChannels, in, lb, blockAlign, out, ch);
        typename Group::State v = Group::load(ch);
        const LaneOffsets offsets = laneOffsets(lb, blockAlign, Group::laneStart);
        int16_t *o[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) o[k] = out + lb.block[k * kChannels] * spb + Layout::headerSamples;
        for (uint32_t w = 0; w < words; ++w) {
            Group::decode(v, loadWords(in, offsets, kWordBytes * w), o);
            for (auto &p : o) p += kWordSamples;
        }
        Group::store(v, ch);
        finishLanes<Layout>(st, Group::records, kChannels, in, first, count, blockAlign, kWordBytes * words, out, ch);
    }
}

}  // namespace adpcmdec_vorn::avx2
#endif  // ADPCMDEC_DROP_SRC_DECODER_AVX2_LANES_H
// ---- src/imaadpcm/dvi_diff_table.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DIFF_TABLE_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DIFF_TABLE_H
// The signed difference that DviADPCM_DecodeNibble adds for each clamped
// step index and 4-bit code, entry 16 * index + code: one load in place of
// the shifts and adds, for decoders that can look up per lane.

#include <array>
#include <cstddef>
#include <cstdint>

// ---- src/decoder/byte_reader.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
#define ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
// Little-endian field reads from compressed input. Block headers put 16-bit
// fields at odd offsets, so nothing here assumes alignment.

#include <cstdint>

namespace adpcmdec_vorn {

inline uint16_t readU16le(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline int16_t readS16le(const uint8_t *p) {
    return static_cast<int16_t>(readU16le(p));
}

inline unsigned lowNibble(uint8_t b) { return b & 0x0Fu; }
inline unsigned highNibble(uint8_t b) { return static_cast<unsigned>(b) >> 4; }

inline int16_t saturateToInt16(int32_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
// ---- src/imaadpcm/dvi_decode_nibble.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DECODE_NIBBLE_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DECODE_NIBBLE_H
// One IMA/DVI ADPCM code to one sample.

#include <cstddef>
#include <cstdint>

// ---- src/imaadpcm/dvi_tables.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_TABLES_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_TABLES_H
// Constant tables of IMA/DVI ADPCM.

#include <array>
#include <cstddef>
#include <cstdint>

namespace adpcmdec_vorn {

// Index adjustment by the whole 4-bit code, sign bit included.
inline constexpr std::array<int16_t, 16> DviADPCM_IndexTable{
    -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8,
};

inline constexpr int32_t kDviMaxIndex = 88;

inline constexpr std::array<int16_t, kDviMaxIndex + 1> DviADPCM_StepTable{
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

static_assert(DviADPCM_StepTable[0] == 7 && DviADPCM_StepTable[1] == 8 && DviADPCM_StepTable[8] == 16);
static_assert(DviADPCM_StepTable[20] == 50 && DviADPCM_StepTable[40] == 337 && DviADPCM_StepTable[60] == 2272);
static_assert(DviADPCM_StepTable[80] == 15289 && DviADPCM_StepTable[87] == 29794 && DviADPCM_StepTable[88] == 32767);

constexpr bool stepTableRises() {
    for (std::size_t i = 1; i < DviADPCM_StepTable.size(); ++i)
        if (DviADPCM_StepTable[i] <= DviADPCM_StepTable[i - 1]) return false;
    return true;
}
static_assert(stepTableRises());

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_TABLES_H

namespace adpcmdec_vorn {

inline int32_t clampDviIndex(int32_t index) {
    if (index < 0) return 0;
    if (index > kDviMaxIndex) return kDviMaxIndex;
    return index;
}

[[gnu::always_inline]] inline int16_t DviADPCM_DecodeNibble(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int32_t step = DviADPCM_StepTable[static_cast<std::size_t>(i)];
    // Each term is truncated on its own; the sum is not (2m + 1) * step / 8.
    int32_t diff = step >> 3;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    if (code & 8u) diff = -diff;
    const int16_t sample = saturateToInt16(ch.sample + diff);
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];  // stored unclamped
    return sample;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DECODE_NIBBLE_H

namespace adpcmdec_vorn {

constexpr int32_t dviDifference(int32_t step, unsigned code) {
    int32_t diff = step >> 3;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    return (code & 8u) ? -diff : diff;
}

inline constexpr std::array<int32_t, 16 * (kDviMaxIndex + 1)> DviADPCM_DiffTable = [] {
    std::array<int32_t, 16 * (kDviMaxIndex + 1)> table{};
    for (std::size_t i = 0; i <= static_cast<std::size_t>(kDviMaxIndex); ++i)
        for (unsigned code = 0; code < 16; ++code) table[16 * i + code] = dviDifference(DviADPCM_StepTable[i], code);
    return table;
}();

// Reference points of the published algorithm: at step 7, code 7 adds 11.
static_assert(DviADPCM_DiffTable[7] == 11 && DviADPCM_DiffTable[15] == -11 && DviADPCM_DiffTable[8] == 0);
static_assert(DviADPCM_DiffTable[16 * 88 + 7] == 61436);

// DviADPCM_DecodeNibble with the difference looked up: the same samples and
// channel state, fewer instructions on the serial path.
[[gnu::always_inline]] inline int16_t dviDecodeNibbleFromTable(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int16_t sample = saturateToInt16(ch.sample + DviADPCM_DiffTable[static_cast<std::size_t>(16 * i) + code]);
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];
    return sample;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DIFF_TABLE_H
// ---- src/imaadpcm/dvi_layouts.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_LAYOUTS_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_LAYOUTS_H
// Block layouts of IMA/DVI ADPCM for the block walker.
//
// Mono block:   sample(2) index(1) reserved(1), then data bytes, low nibble
//               first.
// Stereo block: the mono header for left, then for right (8 bytes), then
//               8-byte units: 4 bytes of left codes, 4 bytes of right codes,
//               each low nibble first.

#include <cstdint>
#include <cstring>


namespace adpcmdec_vorn {

inline int16_t dviStartChannel(DviADPCM_ChannelState &ch, const uint8_t *in) {
    const int16_t first = readS16le(in);
    ch.sample = first;
    ch.index = in[2];  // kept as is; an index above 88 acts as 88 at use
    return first;
}

struct DviMonoLayout {
    static constexpr uint32_t headerSize = 4;
    static constexpr unsigned headerSamples = 1;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[0] = dviStartChannel(st.dvi[0], in);
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        DviADPCM_ChannelState &ch = st.dvi[0];
        stage[1] = DviADPCM_DecodeNibble(ch, lowNibble(in[0]));
        stage[0] = DviADPCM_DecodeNibble(ch, highNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        DviADPCM_ChannelState ch = st.dvi[0];
        // Each byte read once: the int16 stores could alias the input.
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = dviDecodeNibbleFromTable(ch, lowNibble(byte));
            out[2 * i + 1] = dviDecodeNibbleFromTable(ch, highNibble(byte));
        }
        st.dvi[0] = ch;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2 && n >= 2) return dviMonoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<DviMonoLayout>(st, in, n, blockAlign, out);
    }
};

struct DviStereoLayout {
    static constexpr uint32_t headerSize = 8;
    static constexpr unsigned headerSamples = 2;
    static constexpr uint32_t unitSize = 8;
    static constexpr unsigned unitSamples = 16;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[1] = dviStartChannel(st.dvi[0], in);
        stage[0] = dviStartChannel(st.dvi[1], in + 4);
    }

    // The k-th left sample goes to slot 15 - 2k, the k-th right one to
    // 14 - 2k, so the write-out interleaves L0 R0 L1 R1 ... L7 R7.
    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        decodeChannel(st.dvi[0], in, stage + 1);
        decodeChannel(st.dvi[1], in + 4, stage);
    }

    // Output k of a unit is slot 15 - k of the staged order: left samples at
    // even positions, right at odd ones.
    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        DviADPCM_ChannelState left = st.dvi[0];
        DviADPCM_ChannelState right = st.dvi[1];
        for (uint32_t u = 0; u < n; ++u, in += unitSize, out += unitSamples) {
            // The unit read once: the int16 stores could alias the input.
            uint8_t unit[unitSize];
            std::memcpy(unit, in, unitSize);
#pragma GCC unroll 4
            for (unsigned b = 0; b < 4; ++b) {
                out[4 * b] = dviDecodeNibbleFromTable(left, lowNibble(unit[b]));
                out[4 * b + 1] = dviDecodeNibbleFromTable(right, lowNibble(unit[4 + b]));
                out[4 * b + 2] = dviDecodeNibbleFromTable(left, highNibble(unit[b]));
                out[4 * b + 3] = dviDecodeNibbleFromTable(right, highNibble(unit[4 + b]));
            }
        }
        st.dvi[0] = left;
        st.dvi[1] = right;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2) return dviStereoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<DviStereoLayout>(st, in, n, blockAlign, out);
    }

private:
    static void decodeChannel(DviADPCM_ChannelState &ch, const uint8_t *codes, int16_t *slots) {
#pragma GCC unroll 4
        for (unsigned b = 0; b < 4; ++b) {
            slots[14 - 4 * b] = DviADPCM_DecodeNibble(ch, lowNibble(codes[b]));
            slots[12 - 4 * b] = DviADPCM_DecodeNibble(ch, highNibble(codes[b]));
        }
    }
};

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_LAYOUTS_H

namespace adpcmdec_vorn {
namespace {

using namespace avx2;

struct DviLanes {
    __m256i index;  // as stored: unclamped
    __m256i sample;
};

// DviADPCM_DecodeNibble in eight lanes for the code at bit `shift`.
template <int shift>
ADPCMDEC_AVX2 __m256i dviStep(DviLanes &v, __m256i words) {
    // The adjustment depends on the code's low three bits only.
    const __m256i indexTable = _mm256_setr_epi32(-1, -1, -1, -1, 2, 4, 6, 8);
    static_assert(DviADPCM_IndexTable[3] == -1 && DviADPCM_IndexTable[4] == 2 && DviADPCM_IndexTable[15] == 8);
    const __m256i code = shift == 28 ? _mm256_srli_epi32(words, 28)
                                     : _mm256_and_si256(codeBits<shift>(words), _mm256_set1_epi32(15));
    const __m256i i = _mm256_min_epi32(_mm256_max_epi32(v.index, _mm256_setzero_si256()), _mm256_set1_epi32(kDviMaxIndex));
    const __m256i diff = _mm256_i32gather_epi32(DviADPCM_DiffTable.data(), _mm256_or_si256(_mm256_slli_epi32(i, 4), code), 4);
    v.sample = saturate16(_mm256_add_epi32(v.sample, diff));
    v.index = _mm256_add_epi32(i, _mm256_permutevar8x32_epi32(indexTable, code));
    return v.sample;
}

// What both layouts share: the channel records and their lanes.
struct DviGroup {
    using Channel = DviADPCM_ChannelState;
    using State = DviLanes;
    static constexpr auto records = &ADPCM_DecState::dvi;

    ADPCMDEC_AVX2 static DviLanes load(const DviADPCM_ChannelState (&ch)[kLanes]) {
        int32_t index[kLanes], sample[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            index[lane] = ch[lane].index;
            sample[lane] = ch[lane].sample;
        }
        return {loadLanes(index), loadLanes(sample)};
    }

    ADPCMDEC_AVX2 static void store(const DviLanes &v, DviADPCM_ChannelState (&ch)[kLanes]) {
        int32_t index[kLanes], sample[kLanes];
        storeLanes(index, v.index);
        storeLanes(sample, v.sample);
        for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
    }

    // The eight codes of a word, low nibble of each byte first.
    ADPCMDEC_AVX2 static void steps(DviLanes &v, __m256i word, __m256i (&s)[8]) {
        s[0] = dviStep<0>(v, word);
        s[1] = dviStep<4>(v, word);
        s[2] = dviStep<8>(v, word);
        s[3] = dviStep<12>(v, word);
        s[4] = dviStep<16>(v, word);
        s[5] = dviStep<20>(v, word);
        s[6] = dviStep<24>(v, word);
        s[7] = dviStep<28>(v, word);
    }
};

struct DviMonoGroup : DviGroup {
    using Layout = DviMonoLayout;
    static constexpr unsigned channels = 1;
    static constexpr uint32_t wordBytes = 4;
    static constexpr uint32_t laneStart[kLanes] = {4, 4, 4, 4, 4, 4, 4, 4};

    ADPCMDEC_AVX2 static void decode(DviLanes &v, __m256i word, int16_t *const (&out)[kLanes]) {
        __m256i s[8];
        steps(v, word, s);
        storeMonoSteps(packSteps(s[0], s[1]), packSteps(s[2], s[3]), packSteps(s[4], s[5]), packSteps(s[6], s[7]), out);
    }
};

struct DviStereoGroup : DviGroup {
    using Layout = DviStereoLayout;
    static constexpr unsigned channels = 2;
    static constexpr uint32_t wordBytes = Layout::unitSize;
    // A unit holds four bytes of left codes, then four of right codes.
    static constexpr uint32_t laneStart[kLanes] = {8, 12, 8, 12, 8, 12, 8, 12};

    ADPCMDEC_AVX2 static void decode(DviLanes &v, __m256i word, int16_t *const (&out)[kLanes / 2]) {
        __m256i s[8];
        steps(v, word, s);
        storeStereoSteps(packSteps(s[0], s[1]), packSteps(s[2], s[3]), out);
        // The upper two bytes of each channel's codes: samples 8-15 of the unit.
        storeStereoSteps(packSteps(s[4], s[5]), packSteps(s[6], s[7]), out, 8);
    }
};

}  // namespace

__attribute__((target("avx2"))) void dviMonoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n,
                                                       uint16_t blockAlign, int16_t *out) {
    decodeLaneGroups<DviMonoGroup>(st, in, n, blockAlign, out);
}

__attribute__((target("avx2"))) void dviStereoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n,
                                                         uint16_t blockAlign, int16_t *out) {
    decodeLaneGroups<DviStereoGroup>(st, in, n, blockAlign, out);
}

}  // namespace adpcmdec_vorn

#endif
// ---- src/msadpcm/ms_routines.cpp ----
// ---- src/decoder/fast_walker.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H
#define ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H
// The block walker that the four routines run: the same framing, consumption
// and block positions as walkBlocks (block_walker.h), which stays the
// reference, but with no staging. Samples go straight to the output, runs of
// data units are decoded with the channel state in registers, and whole
// blocks may be decoded together.
//
// Beyond BlockLayout a layout supplies:
//   units(st, in, n, out):         n data units of one block, in order
//   blocks(st, in, n, align, out): n whole well-formed blocks of `align`
//                                  bytes; the channel records end as the
//                                  last block leaves them

#include <concepts>
#include <cstdint>

// ---- src/decoder/block_walker.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H
#define ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H
// The one loop behind all four decoding routines.
//
// A Layout supplies the framing of its block format:
//   headerSize, headerSamples: bytes and samples of a block header
//   unitSize, unitSamples:     bytes and samples of a data unit
//   header(st, in, stage), unit(st, in, stage): decode one header or unit,
//     updating the channel records and staging the samples so that the first
//     in output order sits in the highest slot.

#include <concepts>
#include <cstdint>


namespace adpcmdec_vorn {

template <class Layout>
concept BlockLayout = requires(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
    { Layout::headerSize } -> std::convertible_to<uint32_t>;
    { Layout::unitSize } -> std::convertible_to<uint32_t>;
    Layout::header(st, in, stage);
    Layout::unit(st, in, stage);
};

template <BlockLayout Layout>
void walkBlocks(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= kStageSlots && Layout::unitSamples <= kStageSlots);
    // The output bound that ADPCM_Decode relies on: at most two samples per
    // consumed byte.
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    uint32_t left = inBytes;
    uint16_t pos = st->blockPos;
    uint32_t written = 0;
    // Nothing is ever staged between calls (pending is 0 whenever a call
    // returns), so a call starts with an empty stage.
    unsigned staged = 0;

    for (;;) {
        while (staged > 0) {
            --staged;
            out[written++] = st->stage[staged];
        }
        if (pos == 0) {
            if (left < Layout::headerSize) break;
            Layout::header(*st, in, st->stage);
            in += Layout::headerSize;
            left -= Layout::headerSize;
            // No end-of-block test after a header: a block must hold at least
            // one data unit to end where blockAlign says.
            pos = Layout::headerSize;
            staged = Layout::headerSamples;
        } else {
            if (left < Layout::unitSize) break;
            Layout::unit(*st, in, st->stage);
            in += Layout::unitSize;
            left -= Layout::unitSize;
            staged = Layout::unitSamples;
            // 16-bit position: in a block that never matches blockAlign (too
            // short, or not header + whole units) it wraps to 0 after 64 KiB
            // and the next bytes are read as a header.
            pos = static_cast<uint16_t>(pos + Layout::unitSize);
            if (pos == blockAlign) pos = 0;
        }
    }

    st->blockPos = pos;
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = written;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_BLOCK_WALKER_H

namespace adpcmdec_vorn {

template <class Layout>
concept RunLayout = BlockLayout<Layout> &&
                    requires(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t align, int16_t *out) {
                        Layout::units(st, in, n, out);
                        Layout::blocks(st, in, n, align, out);
                    };

// Whether a block of `blockAlign` bytes is a header and at least one whole
// data unit, so that the end-of-block test matches after its last unit.
template <class Layout>
constexpr bool isWellFormedBlock(uint32_t blockAlign) {
    return blockAlign >= Layout::headerSize + Layout::unitSize && (blockAlign - Layout::headerSize) % Layout::unitSize == 0;
}

// The samples of one well-formed block of `blockAlign` bytes.
template <class Layout>
constexpr uint32_t blockSamples(uint32_t blockAlign) {
    return Layout::headerSamples + (blockAlign - Layout::headerSize) / Layout::unitSize * Layout::unitSamples;
}

// Whole blocks one after another: each header, then its units as one run.
template <class Layout>
void decodeBlocksInTurn(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    for (uint32_t b = 0; b < n; ++b) {
        Layout::header(st, in, st.stage);
        for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st.stage[k - 1];
        Layout::units(st, in + Layout::headerSize, units, out);
        in += blockAlign;
        out += units * Layout::unitSamples;
    }
}

// Where a run of data units from `pos` (not 0) returns the position to 0:
// the first point at or past which the reference's 16-bit count, moving in
// steps of U, equals blockAlign or wraps to 0. In a well-formed block that
// is blockAlign; in a block that never matches it, the wrap. Positions off
// the unit grid (only a state that the walker did not write holds one) may
// match blockAlign after the wrap, or never end.
template <class Layout>
constexpr uint32_t unitRunEnd(uint32_t pos, uint32_t blockAlign) {
    constexpr uint32_t U = Layout::unitSize;
    if (blockAlign > pos && (blockAlign - pos) % U == 0) return blockAlign;
    if ((0x10000u - pos) % U == 0) return 0x10000u;
    if ((blockAlign + 0x10000u - pos) % U == 0) return blockAlign + 0x10000u;
    return UINT32_MAX;
}

template <RunLayout Layout>
void walkBlocksFast(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(Layout::headerSamples <= 2 * Layout::headerSize);
    static_assert(Layout::unitSamples <= 2 * Layout::unitSize);
    constexpr uint32_t H = Layout::headerSize;
    constexpr uint32_t U = Layout::unitSize;

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    const bool wellFormed = isWellFormedBlock<Layout>(blockAlign);
    uint32_t left = inBytes;
    uint32_t pos = st->blockPos;
    int16_t *const outStart = out;

    for (;;) {
        if (pos == 0) {
            if (wellFormed && left >= blockAlign) {
                const uint32_t n = left / blockAlign;
                Layout::blocks(*st, in, n, blockAlign, out);
                in += n * blockAlign;
                left -= n * blockAlign;
                out += n * blockSamples<Layout>(blockAlign);
                continue;
            }
            if (left < H) break;
            Layout::header(*st, in, st->stage);
            for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st->stage[k - 1];
            in += H;
            left -= H;
            pos = H;
        }
        const uint32_t end = unitRunEnd<Layout>(pos, blockAlign);
        uint32_t n = (end - pos) / U;
        if (left / U < n) n = left / U;
        if (n == 0) break;
        Layout::units(*st, in, n, out);
        in += n * U;
        left -= n * U;
        out += n * Layout::unitSamples;
        pos += n * U;
        if (pos == end) pos = 0;
        pos &= 0xFFFFu;
    }

    st->blockPos = static_cast<uint16_t>(pos);
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = static_cast<uint32_t>(out - outStart);
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_FAST_WALKER_H
// ---- src/msadpcm/ms_layouts.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_LAYOUTS_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_LAYOUTS_H
// Block layouts of Microsoft ADPCM for the block walker.
//
// Mono block:   predictor(1) delta(2) sample1(2) sample2(2), then data bytes,
//               high nibble first.
// Stereo block: the same four fields for both channels, grouped by field,
//               left before right (14 bytes); each data byte holds the left
//               code in bits 4..7 and the right code in bits 0..3.
// sample2 is the block's first output sample, sample1 its second.

#include <cstdint>

// ---- src/decoder/byte_reader.h ----
#ifndef ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
#define ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
// Little-endian field reads from compressed input. Block headers put 16-bit
// fields at odd offsets, so nothing here assumes alignment.

#include <cstdint>

namespace adpcmdec_vorn {

inline uint16_t readU16le(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline int16_t readS16le(const uint8_t *p) {
    return static_cast<int16_t>(readU16le(p));
}

inline unsigned lowNibble(uint8_t b) { return b & 0x0Fu; }
inline unsigned highNibble(uint8_t b) { return static_cast<unsigned>(b) >> 4; }

inline int16_t saturateToInt16(int32_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_DECODER_BYTE_READER_H
// ---- src/msadpcm/ms_decode_nibble.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_DECODE_NIBBLE_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_DECODE_NIBBLE_H
// One Microsoft ADPCM code to one sample.

#include <cstdint>

// ---- src/msadpcm/ms_tables.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_TABLES_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_TABLES_H
// Constant tables of Microsoft ADPCM, fixed point with 256 = 1.0.

#include <array>
#include <cstdint>

namespace adpcmdec_vorn {

struct MSADPCM_CoeffPair {
    int16_t coef1;
    int16_t coef2;
};

// The seven standard pairs, used for predictor indices 0..6 whatever the
// stream's extra data lists there.
inline constexpr std::array<MSADPCM_CoeffPair, 7> MSADPCM_CoeffTable{{
    {256, 0},
    {512, -256},
    {0, 0},
    {192, 64},
    {240, 0},
    {460, -208},
    {392, -232},
}};

// Step adaptation by code (taken unsigned): codes 0..3 and 13..15 shrink the
// step, code 8 (-8) triples it.
inline constexpr std::array<int16_t, 16> MSADPCM_AdaptTable{
    230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230,
};

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_TABLES_H

namespace adpcmdec_vorn {

[[gnu::always_inline]] inline int16_t MSADPCM_DecodeNibble(MSADPCM_ChannelState &ch, unsigned code) {
    const int32_t signedCode = static_cast<int32_t>(code ^ 8u) - 8;  // -8..7
    // Each product fits 32 bits, but their sum may not (two products of
    // -32768 * -32768 make 2^31): the sum wraps like 32-bit hardware, then
    // the arithmetic shift rounds toward minus infinity (-192 >> 8 == -1).
    const uint32_t sum = static_cast<uint32_t>(ch.sample1 * ch.coef1) + static_cast<uint32_t>(ch.sample2 * ch.coef2);
    const int32_t prediction = static_cast<int32_t>(sum) >> 8;
    const int16_t sample = saturateToInt16(prediction + signedCode * static_cast<int32_t>(ch.delta));

    // The floor of 16 comes before the cut to 16 bits: a product that
    // reaches 65536 stores a delta of 0.
    uint32_t nextDelta = (static_cast<uint32_t>(ch.delta) * static_cast<uint32_t>(MSADPCM_AdaptTable[code])) >> 8;
    if (nextDelta < 16) nextDelta = 16;
    ch.delta = static_cast<uint16_t>(nextDelta);

    ch.sample2 = ch.sample1;
    ch.sample1 = sample;
    return sample;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_DECODE_NIBBLE_H
// ---- src/msadpcm/ms_header.h ----
#ifndef ADPCMDEC_DROP_SRC_MSADPCM_MS_HEADER_H
#define ADPCMDEC_DROP_SRC_MSADPCM_MS_HEADER_H
// Block-header fields shared by the two Microsoft ADPCM layouts.

#include <cstdint>


namespace adpcmdec_vorn {

// The pair a header's predictor index selects. Indices 7..16 take the
// custom pairs copied at set-up ((0, 0) where none was copied); 17..255 name
// no pair and decode with (0, 0), the value of an unfilled custom slot.
inline MSADPCM_CoeffPair msCoeffPair(const ADPCM_DecState &st, uint8_t predictor) {
    constexpr unsigned kBuiltInPairs = MSADPCM_CoeffTable.size();
    if (predictor < kBuiltInPairs) return MSADPCM_CoeffTable[predictor];
    const unsigned slot = predictor - kBuiltInPairs;
    if (slot < kCustomCoefSlots) return {st.customCoef[slot][0], st.customCoef[slot][1]};
    return {0, 0};
}

inline void msStartChannel(const ADPCM_DecState &st, MSADPCM_ChannelState &ch, uint8_t predictor, uint16_t delta,
                           int16_t sample1, int16_t sample2) {
    const MSADPCM_CoeffPair pair = msCoeffPair(st, predictor);
    ch.predictor = predictor;
    ch.delta = delta;  // used unfloored for the block's first code
    ch.sample1 = sample1;
    ch.sample2 = sample2;
    ch.coef1 = pair.coef1;
    ch.coef2 = pair.coef2;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_HEADER_H

namespace adpcmdec_vorn {

struct MsMonoLayout {
    static constexpr uint32_t headerSize = 7;
    static constexpr unsigned headerSamples = 2;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &ch = st.ms[0];
        msStartChannel(st, ch, in[0], readU16le(in + 1), readS16le(in + 3), readS16le(in + 5));
        stage[1] = ch.sample2;
        stage[0] = ch.sample1;
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &ch = st.ms[0];
        stage[1] = MSADPCM_DecodeNibble(ch, highNibble(in[0]));
        stage[0] = MSADPCM_DecodeNibble(ch, lowNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        MSADPCM_ChannelState ch = st.ms[0];
        // Each byte read once: the int16 stores could alias the input.
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(ch, highNibble(byte));
            out[2 * i + 1] = MSADPCM_DecodeNibble(ch, lowNibble(byte));
        }
        st.ms[0] = ch;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2 && n >= 2) return msMonoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<MsMonoLayout>(st, in, n, blockAlign, out);
    }
};

struct MsStereoLayout {
    static constexpr uint32_t headerSize = 14;
    static constexpr unsigned headerSamples = 4;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &left = st.ms[0];
        MSADPCM_ChannelState &right = st.ms[1];
        msStartChannel(st, left, in[0], readU16le(in + 2), readS16le(in + 6), readS16le(in + 10));
        msStartChannel(st, right, in[1], readU16le(in + 4), readS16le(in + 8), readS16le(in + 12));
        stage[3] = left.sample2;
        stage[2] = right.sample2;
        stage[1] = left.sample1;
        stage[0] = right.sample1;
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[1] = MSADPCM_DecodeNibble(st.ms[0], highNibble(in[0]));
        stage[0] = MSADPCM_DecodeNibble(st.ms[1], lowNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        MSADPCM_ChannelState left = st.ms[0];
        MSADPCM_ChannelState right = st.ms[1];
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(left, highNibble(byte));
            out[2 * i + 1] = MSADPCM_DecodeNibble(right, lowNibble(byte));
        }
        st.ms[0] = left;
        st.ms[1] = right;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2) return msStereoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<MsStereoLayout>(st, in, n, blockAlign, out);
    }
};

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_MSADPCM_MS_LAYOUTS_H

namespace adpcmdec_vorn {

void wav_MSADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocksFast<MsMonoLayout>(st, in, out);
}

void wav_MSADPCMPutDataST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocksFast<MsStereoLayout>(st, in, out);
}

}  // namespace adpcmdec_vorn
// ---- src/imaadpcm/dvi_routines.cpp ----
// ---- src/imaadpcm/dvi_layouts.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_LAYOUTS_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_LAYOUTS_H
// Block layouts of IMA/DVI ADPCM for the block walker.
//
// Mono block:   sample(2) index(1) reserved(1), then data bytes, low nibble
//               first.
// Stereo block: the mono header for left, then for right (8 bytes), then
//               8-byte units: 4 bytes of left codes, 4 bytes of right codes,
//               each low nibble first.

#include <cstdint>
#include <cstring>

// ---- src/imaadpcm/dvi_decode_nibble.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DECODE_NIBBLE_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DECODE_NIBBLE_H
// One IMA/DVI ADPCM code to one sample.

#include <cstddef>
#include <cstdint>

// ---- src/imaadpcm/dvi_tables.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_TABLES_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_TABLES_H
// Constant tables of IMA/DVI ADPCM.

#include <array>
#include <cstddef>
#include <cstdint>

namespace adpcmdec_vorn {

// Index adjustment by the whole 4-bit code, sign bit included.
inline constexpr std::array<int16_t, 16> DviADPCM_IndexTable{
    -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8,
};

inline constexpr int32_t kDviMaxIndex = 88;

inline constexpr std::array<int16_t, kDviMaxIndex + 1> DviADPCM_StepTable{
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

static_assert(DviADPCM_StepTable[0] == 7 && DviADPCM_StepTable[1] == 8 && DviADPCM_StepTable[8] == 16);
static_assert(DviADPCM_StepTable[20] == 50 && DviADPCM_StepTable[40] == 337 && DviADPCM_StepTable[60] == 2272);
static_assert(DviADPCM_StepTable[80] == 15289 && DviADPCM_StepTable[87] == 29794 && DviADPCM_StepTable[88] == 32767);

constexpr bool stepTableRises() {
    for (std::size_t i = 1; i < DviADPCM_StepTable.size(); ++i)
        if (DviADPCM_StepTable[i] <= DviADPCM_StepTable[i - 1]) return false;
    return true;
}
static_assert(stepTableRises());

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_TABLES_H

namespace adpcmdec_vorn {

inline int32_t clampDviIndex(int32_t index) {
    if (index < 0) return 0;
    if (index > kDviMaxIndex) return kDviMaxIndex;
    return index;
}

[[gnu::always_inline]] inline int16_t DviADPCM_DecodeNibble(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int32_t step = DviADPCM_StepTable[static_cast<std::size_t>(i)];
    // Each term is truncated on its own; the sum is not (2m + 1) * step / 8.
    int32_t diff = step >> 3;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    if (code & 8u) diff = -diff;
    const int16_t sample = saturateToInt16(ch.sample + diff);
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];  // stored unclamped
    return sample;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DECODE_NIBBLE_H
// ---- src/imaadpcm/dvi_diff_table.h ----
#ifndef ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DIFF_TABLE_H
#define ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DIFF_TABLE_H
// The signed difference that DviADPCM_DecodeNibble adds for each clamped
// step index and 4-bit code, entry 16 * index + code: one load in place of
// the shifts and adds, for decoders that can look up per lane.

#include <array>
#include <cstddef>
#include <cstdint>


namespace adpcmdec_vorn {

constexpr int32_t dviDifference(int32_t step, unsigned code) {
    int32_t diff = step >> 3;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    return (code & 8u) ? -diff : diff;
}

inline constexpr std::array<int32_t, 16 * (kDviMaxIndex + 1)> DviADPCM_DiffTable = [] {
    std::array<int32_t, 16 * (kDviMaxIndex + 1)> table{};
    for (std::size_t i = 0; i <= static_cast<std::size_t>(kDviMaxIndex); ++i)
        for (unsigned code = 0; code < 16; ++code) table[16 * i + code] = dviDifference(DviADPCM_StepTable[i], code);
    return table;
}();

// Reference points of the published algorithm: at step 7, code 7 adds 11.
static_assert(DviADPCM_DiffTable[7] == 11 && DviADPCM_DiffTable[15] == -11 && DviADPCM_DiffTable[8] == 0);
static_assert(DviADPCM_DiffTable[16 * 88 + 7] == 61436);

// DviADPCM_DecodeNibble with the difference looked up: the same samples and
// channel state, fewer instructions on the serial path.
[[gnu::always_inline]] inline int16_t dviDecodeNibbleFromTable(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int16_t sample = saturateToInt16(ch.sample + DviADPCM_DiffTable[static_cast<std::size_t>(16 * i) + code]);
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];
    return sample;
}

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_DIFF_TABLE_H

namespace adpcmdec_vorn {

inline int16_t dviStartChannel(DviADPCM_ChannelState &ch, const uint8_t *in) {
    const int16_t first = readS16le(in);
    ch.sample = first;
    ch.index = in[2];  // kept as is; an index above 88 acts as 88 at use
    return first;
}

struct DviMonoLayout {
    static constexpr uint32_t headerSize = 4;
    static constexpr unsigned headerSamples = 1;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[0] = dviStartChannel(st.dvi[0], in);
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        DviADPCM_ChannelState &ch = st.dvi[0];
        stage[1] = DviADPCM_DecodeNibble(ch, lowNibble(in[0]));
        stage[0] = DviADPCM_DecodeNibble(ch, highNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        DviADPCM_ChannelState ch = st.dvi[0];
        // Each byte read once: the int16 stores could alias the input.
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = dviDecodeNibbleFromTable(ch, lowNibble(byte));
            out[2 * i + 1] = dviDecodeNibbleFromTable(ch, highNibble(byte));
        }
        st.dvi[0] = ch;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2 && n >= 2) return dviMonoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<DviMonoLayout>(st, in, n, blockAlign, out);
    }
};

struct DviStereoLayout {
    static constexpr uint32_t headerSize = 8;
    static constexpr unsigned headerSamples = 2;
    static constexpr uint32_t unitSize = 8;
    static constexpr unsigned unitSamples = 16;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[1] = dviStartChannel(st.dvi[0], in);
        stage[0] = dviStartChannel(st.dvi[1], in + 4);
    }

    // The k-th left sample goes to slot 15 - 2k, the k-th right one to
    // 14 - 2k, so the write-out interleaves L0 R0 L1 R1 ... L7 R7.
    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        decodeChannel(st.dvi[0], in, stage + 1);
        decodeChannel(st.dvi[1], in + 4, stage);
    }

    // Output k of a unit is slot 15 - k of the staged order: left samples at
    // even positions, right at odd ones.
    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        DviADPCM_ChannelState left = st.dvi[0];
        DviADPCM_ChannelState right = st.dvi[1];
        for (uint32_t u = 0; u < n; ++u, in += unitSize, out += unitSamples) {
            // The unit read once: the int16 stores could alias the input.
            uint8_t unit[unitSize];
            std::memcpy(unit, in, unitSize);
#pragma GCC unroll 4
            for (unsigned b = 0; b < 4; ++b) {
                out[4 * b] = dviDecodeNibbleFromTable(left, lowNibble(unit[b]));
                out[4 * b + 1] = dviDecodeNibbleFromTable(right, lowNibble(unit[4 + b]));
                out[4 * b + 2] = dviDecodeNibbleFromTable(left, highNibble(unit[b]));
                out[4 * b + 3] = dviDecodeNibbleFromTable(right, highNibble(unit[4 + b]));
            }
        }
        st.dvi[0] = left;
        st.dvi[1] = right;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2) return dviStereoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<DviStereoLayout>(st, in, n, blockAlign, out);
    }

private:
    static void decodeChannel(DviADPCM_ChannelState &ch, const uint8_t *codes, int16_t *slots) {
#pragma GCC unroll 4
        for (unsigned b = 0; b < 4; ++b) {
            slots[14 - 4 * b] = DviADPCM_DecodeNibble(ch, lowNibble(codes[b]));
            slots[12 - 4 * b] = DviADPCM_DecodeNibble(ch, highNibble(codes[b]));
        }
    }
};

}  // namespace adpcmdec_vorn
#endif  // ADPCMDEC_DROP_SRC_IMAADPCM_DVI_LAYOUTS_H

namespace adpcmdec_vorn {

void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocksFast<DviMonoLayout>(st, in, out);
}

void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocksFast<DviStereoLayout>(st, in, out);
}

}  // namespace adpcmdec_vorn
