// SPDX-License-Identifier: MIT
// adpcmdec_vorn: single-file source drop, written by scripts/amalgamate.py; do not edit.
// Build it beside adpcmdec_vorn.h:  c++ -std=c++20 -O2 -c adpcmdec_vorn.cpp
// (-fvisibility=hidden keeps all but the public functions local).
// On Windows define ADPCMDEC_VORN_STATIC in every file that includes the header
// when the drop is compiled into the program rather than into a DLL.
// Sources: src/decoder/interface.cpp, src/decoder/format_setup.cpp, src/engine/back_end_detect.cpp, src/msadpcm/ms_blocks_avx512.cpp, src/imaadpcm/dvi_blocks_avx512.cpp, src/msadpcm/ms_blocks_avx2.cpp, src/imaadpcm/dvi_blocks_avx2.cpp, src/msadpcm/ms_blocks_sse41.cpp, src/imaadpcm/dvi_blocks_sse41.cpp, src/msadpcm/ms_blocks_neon.cpp, src/imaadpcm/dvi_blocks_neon.cpp, src/decoder/routines.cpp
#ifndef ADPCMDEC_VORN_BUILDING
#define ADPCMDEC_VORN_BUILDING
#endif
#include "adpcmdec_vorn.h"
// ---- src/decoder/interface.cpp ----
// The five exported functions.
#include <cstddef>
#include <cstring>

// ---- src/decoder/format_setup.h ----
// Reading the stream description into a cleared state.

// ---- src/engine/dec_state.h ----
// The decoder state that lives in caller memory, and the routine type that
// set-up stores in it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---- src/engine/channel_states.h ----
// The per-channel decoding state of both formats. They live with the engine
// because the decoder state record holds both arrays whatever the format.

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

namespace adpcmdec_vorn {

// Whether set-up accepts the description; tests nothing it need not.
bool isSupportedFormat(const ADPCM_FormatInfo &info);

// Fills a cleared state from an accepted description and chooses putData.
void setUpState(ADPCM_DecState &st, const ADPCM_FormatInfo &info);

}  // namespace adpcmdec_vorn
// ---- src/decoder/routines.h ----
// The four decoding routines, one per format and channel layout
// (routines.cpp), among which set-up chooses.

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

// ---- src/engine/back_end_detect.h ----
// Set-up's choice of back-end: what the processor offers, and the first row
// of the table that uses it.

#include <cstdint>

// ---- src/engine/back_ends.h ----
// The back-end table: each way the decoder can decode runs of whole blocks,
// one row each, widest first.
//
// Set-up takes the first row that this build compiles and this processor
// can run (back_end_detect.h) and records it in the state's `backEnd`, so a
// decode call needs neither a CPU query (CPUID traps to the hypervisor on
// virtual machines and costs microseconds) nor a global cache of the
// answer. The dispatch point (lane_dispatch.h) starts at that row and walks
// down the `narrower` column for the blocks a row is given too few of; the
// portable code, the last row, takes what no row takes. Tests, fuzzers,
// benchmarks and the bindings name a row by `name` (back_end_testing.h).
//
// A row's lane shape, per format:
//   lanes             channel-blocks (one channel of one block) that one lane
//                     group decodes side by side; its kernels must have as
//                     many (lane_groups.h checks). 0: the row has no lanes for
//                     the format, its narrower row takes the blocks
//   minChannelBlocks  the fewest for which this row, in a group of its own
//                     (part-filled, the spare lanes repeating the last
//                     channel-block at the full cost of the group), beats the
//                     narrower row; a call's rest after its whole groups is
//                     given to it from that many on as well
//
// Adding a back-end: its kernel files (an ADPCMDEC_LANE_ROW line per format,
// lane_entry.h: its driver and laneGroups entries; on x86 also a begin
// header and a Width, engine/x86/), its enumerator and its row here, placed
// above the rows it is wider than, with its ADPCMDEC_HAVE_..._PATHS switch
// (back_end_builds.h) and, if it needs a new CPU feature, the question for
// it (back_end_detect.cpp).

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// ---- src/engine/back_end_builds.h ----
// Which back-ends this build compiles (the back-end table, back_ends.h, has
// a row for each). Defining ADPCMDEC_HAVE_AVX512_PATHS, ..._AVX2_PATHS,
// ..._SSE41_PATHS or ..._NEON_PATHS as 0 builds without that code.

// AVX-512, AVX2 and SSE4.1 need x86-64 and the GCC/clang target attribute.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ADPCMDEC_X86_64_VECTOR_BUILD 1
#else
#define ADPCMDEC_X86_64_VECTOR_BUILD 0
#endif
#ifndef ADPCMDEC_HAVE_AVX512_PATHS
#define ADPCMDEC_HAVE_AVX512_PATHS ADPCMDEC_X86_64_VECTOR_BUILD
#endif
#ifndef ADPCMDEC_HAVE_AVX2_PATHS
#define ADPCMDEC_HAVE_AVX2_PATHS ADPCMDEC_X86_64_VECTOR_BUILD
#endif
// WebAssembly built with 128-bit SIMD and -msse4.1: emscripten turns the
// SSE4.1 intrinsics into WebAssembly SIMD instructions, so the SSE4.1
// back-end serves there too. An engine that loads such a module has SIMD.
#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE4_1__)
#define ADPCMDEC_WASM_SIMD_BUILD 1
#else
#define ADPCMDEC_WASM_SIMD_BUILD 0
#endif
#ifndef ADPCMDEC_HAVE_SSE41_PATHS
#define ADPCMDEC_HAVE_SSE41_PATHS (ADPCMDEC_X86_64_VECTOR_BUILD || ADPCMDEC_WASM_SIMD_BUILD)
#endif
// NEON: every aarch64 processor has it; 32-bit ARM built with -mfpu=neon
// has it for certain; other 32-bit ARM builds (hard-float ARMv7 and later,
// with GCC, on Linux or Android) compile the NEON code for it alone and
// set-up asks the processor by getauxval(AT_HWCAP). The 32-bit ARM library
// calls into the C library already (memset, and libgcc's division), so the
// question adds no dependency. Little-endian targets only.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && (defined(__GNUC__) || defined(__clang__))
#if defined(__aarch64__) || (defined(__arm__) && defined(__ARM_NEON))
#define ADPCMDEC_NEON_BUILD 1
#define ADPCMDEC_NEON_ASKED_AT_SETUP 0
#elif defined(__arm__) && defined(__ARM_PCS_VFP) && __ARM_ARCH >= 7 && !defined(__clang__) && \
    (defined(__linux__) || defined(__ANDROID__))
#define ADPCMDEC_NEON_BUILD 1
#define ADPCMDEC_NEON_ASKED_AT_SETUP 1
#endif
#endif
#ifndef ADPCMDEC_NEON_BUILD
#define ADPCMDEC_NEON_BUILD 0
#define ADPCMDEC_NEON_ASKED_AT_SETUP 0
#endif
#ifndef ADPCMDEC_HAVE_NEON_PATHS
#define ADPCMDEC_HAVE_NEON_PATHS ADPCMDEC_NEON_BUILD
#endif
// ---- src/framing/block_framing.h ----
// How the blocks of each stream layout divide into a header and data units,
// and the frames each yields: the one table of block framing. The decoder's
// layouts take their sizes from it (msadpcm/ms_layouts.h,
// imaadpcm/dvi_layouts.h); the WAVE reader, the tool and the bindings read it
// here rather than working it out again. Constants only: no code to link.

#include <cstdint>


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

namespace adpcmdec_vorn {

// What a back-end needs of the processor (back_end_detect.cpp asks).
enum CpuFeature : uint32_t {
    kCpuSse41 = 1u << 0,   // SSE4.1 and SSSE3 (pshufb)
    kCpuAvx2 = 1u << 1,    // AVX2, and an OS that saves the YMM registers
    kCpuNeon = 1u << 2,    // ARM Advanced SIMD
    kCpuAvx512 = 1u << 3,  // AVX-512 F, BW and VL, and an OS that saves the opmask and ZMM registers
    // AMD Zen 5 and later (family 1Ah): simple vector integer operations
    // take two cycles, so a lane group waits on its serial chain.
    kCpuSlowVectorChains = 1u << 4,
};

// The rows' ids, in table order: the value set-up records in the state.
enum class BackEnd : uint8_t { avx512, avx512Narrow, avx2Lockstep, avx2, sse41, neon, neonNarrow, portable };
inline constexpr std::size_t kBackEndCount = static_cast<std::size_t>(BackEnd::portable) + 1;

struct LaneShape {
    uint8_t lanes;
    uint8_t minChannelBlocks;
};

struct BackEndRow {
    BackEnd id;
    const char *name;
    bool built;      // this build compiles its code
    uint32_t needs;  // CpuFeature bits
    LaneShape ms;    // Microsoft ADPCM
    LaneShape ima;   // IMA ADPCM
    BackEnd narrower;

    constexpr const LaneShape &shape(Format f) const { return f == Format::msAdpcm ? ms : ima; }
};

// Thresholds, as measured (calls of exactly N whole blocks, each back-end
// forced, on AMD EPYC Zen 5; under qemu, bench/qemu-instructions-per-sample.sh).
// A part group costs a whole one; its spare lanes repeat the last block.
// - AVX2 in lockstep (Microsoft ADPCM): sixteen channel-blocks decode at
//   1.27 to 1.37 times the throughput of one AVX2 group at a time. Its
//   serial step (pmaddwd, shift, add, pack, unpack) takes 11.6 cycles
//   where simple vector operations take two, so one group waits on its
//   chain and a second one fills the wait (timed with that step; it has
//   since left the saturation and the delta's cut off its chain: pmaddwd,
//   shift, add, blend). A part group of 10 to 15 channel-blocks beats an
//   AVX2 group and its rest by 1.2 to 1.3 times; at 9 the two tie. Set-up chooses it from CPUID (AMD family 1Ah and
//   later, kCpuSlowVectorChains): on processors with one-cycle vector operations (Zen 3) two groups reached only 0.75
//   to 0.96 times the throughput of one, since their state and constants do not fit the sixteen registers and the chain
//   no longer leaves a wait to fill. IMA's lanes wait on their lookups, not on a chain, and keep to the AVX2 row.
// - AVX2: a call's rest of at most four channel-blocks decodes as fast in
//   128-bit lanes (within 4 % either way for Microsoft ADPCM); five to
//   seven decode 1.5 to 2 times faster in one part group than in a 128-bit
//   group and its rest. IMA runs two groups of the 128-bit lanes, and a
//   group of three or four channel-blocks in the first alone, which, in
//   the AVX2 encoding, decodes them 1.02 to 1.05 times as fast as the
//   SSE4.1 row (AMD Zen 5), so this row takes IMA from three on.
// - SSE4.1 (the call-shape grid, bench/call_shape_grid.cpp, on calls of one
//   stereo or two mono blocks): both formats from three channel-blocks on.
//   Microsoft ADPCM: one stereo block in the lanes runs at 0.85 to 0.86
//   times the in-order stereo code (two interleaved scalar chains,
//   msStereoInOrder), and two mono blocks at 1.03 to 1.06 times one mono
//   block after the other, where the in-order pair of mono blocks side by
//   side (msMonoPairInOrder) runs at 1.15 to 1.18 times. IMA: one stereo
//   block runs at 0.93 to 0.95 times, two mono blocks at 0.89 to 0.93 times
//   the in-order code, whose chain is four cycles a step. Three
//   channel-blocks are 1.5 times the work of two in a part group of the
//   same cost (not measured apart: the grid's calls hold powers of two of
//   blocks). Timed again with the x86-64 in-order stereo loop and the
//   lanes' shorter chain: a Microsoft ADPCM part group of two
//   channel-blocks runs at 0.77 to 0.84 times the in-order code (stereo
//   1024-byte blocks at 1 KiB, mono 2048 at 4 KiB, mono 8192 at 16 KiB).
//   More interleaved scalar chains do not pay: a scalar step is about 20
//   instructions to a lane's 5, so from two chains on they are bound by
//   the work, not the chain. The WebAssembly build runs this row.
//   Folding the code's step into the prediction with AVX512_VNNI (vpdpwssd
//   on 128-bit registers, its accumulator e * delta << 8; the chain then
//   vpdpwssd, shift, blend; exact without a bound on the pairs, since a sum
//   that wraps leaves 16 bits and the word is decoded again) ran the lanes'
//   step 1.10 times as fast on its own and four channel-blocks a call
//   (stereo 2048 at 4 KiB) 1.05 to 1.09 times, on AMD Zen 5: too little for
//   a row and a CPU feature of its own. Keeping the two samples in lanes of
//   their own (multiply-add, add, shift on the chain, no blend) did not pay:
//   0.91 times in this row's encoding, and the speed of the present step
//   when both were built for AVX-512's thirty-two registers.
// - NEON: eight channel-blocks a group (IMA in eight 16-bit lanes, Microsoft
//   ADPCM in two groups of four 32-bit lanes in lockstep on aarch64; 32-bit
//   ARM has the registers for one group only). The narrow row is one group
//   of four 32-bit lanes, for IMA too, each lane's index chain in a core
//   register. Instructions per output sample under qemu (aarch64 / armhf):
//   two channel-blocks in the narrow lanes take 9.6 / 12.6 (Microsoft
//   ADPCM) and 13.7 / 16.7 (IMA), the in-order code 23.6 / 27.1 and
//   20.2 / 18.3, so the narrow row takes them from two on. IMA through a
//   4 KiB host buffer with 2048-byte stereo blocks (four channel-blocks a
//   call) takes 6.5 / 7.6 in the narrow lanes, where the eight 16-bit lanes
//   took 12.4 / 13.0 half empty; the eight take IMA from five on. Every
//   layout through a 4 KiB buffer: at most 6.5 (aarch64) and 7.6 (armhf).
#if defined(__aarch64__)
inline constexpr LaneShape kNeonMsLanes = {8, 5};
#else
inline constexpr LaneShape kNeonMsLanes = {4, 2};
#endif
inline constexpr uint8_t kNeonImaMinChannelBlocks = 5;

// AVX-512: Microsoft ADPCM in sixteen 32-bit lanes (the x86 kernel in
// 512-bit registers), IMA ADPCM in thirty-two 16-bit lanes that look the
// step up in registers (imaadpcm/dvi_blocks_avx512.cpp). Its thresholds were
// timed against what the rows below do with the same call (calls of 1 to 64
// channel-blocks, blocks of 256 to 2048 bytes, AMD Zen 5): a part group of
// the sixteen Microsoft ADPCM lanes, whose step waits on its serial chain
// however many lanes it has, takes as long as one group of the eight AVX2
// lanes, and from nine channel-blocks on it replaces an AVX2 group and a
// rest (1.3 to 2.8 times as fast).
// The narrow AVX-512 row is the same IMA step for a group of eight lanes
// (one 128-bit part of the registers loaded, transposed and stored). Timed
// on the call-shape grid (AMD Zen 5): eight channel-blocks a call (mono
// 8192-byte blocks at 64 KiB, mono 2048 and stereo 4096 at 16 KiB, stereo
// 1024 at 4 KiB) decode 1.17 to 1.29 times as fast as in a part group of
// the thirty-two lanes, which did them before; a part group costs what a
// whole one does, so this holds from five on, where the thirty-two lanes
// took over from the AVX2 row (1.04 to 1.3 times as fast as it). Four
// channel-blocks (stereo 2048 at 4 KiB, mono 1024 at 4 KiB) run at 0.77
// to 0.83 times the speed of one group of the x86 lanes in it, so they
// stay with the AVX2 row. The thirty-two lanes take IMA from nine
// channel-blocks on, where the narrow row would need a group and a rest
// (not timed apart: the grid's calls hold powers of two of blocks).
// Its sixteen Microsoft ADPCM lanes are the AVX2 lockstep's two groups in
// one register, so below it (the narrow row has no Microsoft ADPCM lanes)
// comes plain AVX2: the lockstep row serves processors with slow vector
// chains and no AVX-512.
inline constexpr LaneShape kAvx512MsLanes = {16, 9};
inline constexpr LaneShape kAvx512ImaLanes = {32, 9};
inline constexpr LaneShape kAvx512NarrowImaLanes = {8, 5};
inline constexpr uint32_t kCpuAvx512Row = kCpuAvx512 | kCpuAvx2 | kCpuSse41;

// clang-format off
inline constexpr BackEndRow kBackEnds[] = {
    // id                   name             built                       needs                                          ms              ima                            narrower
    {BackEnd::avx512,       "avx512",        ADPCMDEC_HAVE_AVX512_PATHS, kCpuAvx512Row,                                 kAvx512MsLanes, kAvx512ImaLanes,               BackEnd::avx512Narrow},
    {BackEnd::avx512Narrow, "avx512-narrow", ADPCMDEC_HAVE_AVX512_PATHS, kCpuAvx512Row,                                 {0, 0},         kAvx512NarrowImaLanes,         BackEnd::avx2},
    {BackEnd::avx2Lockstep, "avx2-lockstep", ADPCMDEC_HAVE_AVX2_PATHS,   kCpuAvx2 | kCpuSse41 | kCpuSlowVectorChains,   {16, 10},       {0, 0},                        BackEnd::avx2},
    {BackEnd::avx2,         "avx2",          ADPCMDEC_HAVE_AVX2_PATHS,   kCpuAvx2 | kCpuSse41,                          {8, 5},         {8, 3},                        BackEnd::sse41},
    {BackEnd::sse41,        "sse4.1",        ADPCMDEC_HAVE_SSE41_PATHS,  kCpuSse41,                                     {4, 3},         {4, 3},                        BackEnd::portable},
    {BackEnd::neon,         "neon",          ADPCMDEC_HAVE_NEON_PATHS,   kCpuNeon,                                      kNeonMsLanes,   {8, kNeonImaMinChannelBlocks}, BackEnd::neonNarrow},
    {BackEnd::neonNarrow,   "neon-narrow",   ADPCMDEC_HAVE_NEON_PATHS,   kCpuNeon,                                      {4, 2},         {4, 2},                        BackEnd::portable},
    {BackEnd::portable,     "portable",      true,                       0,                                             {0, 0},         {0, 0},                        BackEnd::portable},
};
// clang-format on

constexpr const BackEndRow &backEndRow(BackEnd b) { return kBackEnds[static_cast<std::size_t>(b)]; }

// The most channel-blocks any back-end of the table decodes side by side,
// for a format and for either, whether this build has it or not: what a
// host that wants whole lane groups offers per call (the WAVE reader does).
// Whole stereo blocks.
constexpr uint32_t widestLaneGroup(Format f) {
    uint32_t widest = 0;
    for (const BackEndRow &row : kBackEnds)
        if (row.shape(f).lanes > widest) widest = row.shape(f).lanes;
    return widest;
}
inline constexpr uint32_t kWidestLaneGroup = widestLaneGroup(Format::msAdpcm) > widestLaneGroup(Format::imaAdpcm)
                                                 ? widestLaneGroup(Format::msAdpcm)
                                                 : widestLaneGroup(Format::imaAdpcm);

static_assert(widestLaneGroup(Format::msAdpcm) % 2 == 0 && widestLaneGroup(Format::imaAdpcm) % 2 == 0);
static_assert(kWidestLaneGroup >= 2);
// The public header's full-speed input holds a widest group of mono blocks.
static_assert(ADPCM_FULL_SPEED_BLOCKS >= kWidestLaneGroup, "raise ADPCM_FULL_SPEED_BLOCKS (adpcmdec_vorn.h)");

namespace back_end_checks {
constexpr bool complete() {
    if (sizeof kBackEnds / sizeof kBackEnds[0] != kBackEndCount) return false;
    for (std::size_t i = 0; i < kBackEndCount; ++i)
        if (static_cast<std::size_t>(kBackEnds[i].id) != i) return false;
    return true;
}
static_assert(complete(), "one row per back-end, in the order of BackEnd");
constexpr bool shapesHold() {
    for (const BackEndRow &row : kBackEnds) {
        if (row.id == BackEnd::portable) continue;
        // A stereo group holds whole blocks; a group beats the narrower row
        // at latest when it is full.
        for (Format f : {Format::msAdpcm, Format::imaAdpcm}) {
            const LaneShape &s = row.shape(f);
            if (s.lanes == 0) continue;
            if (s.lanes % 2 != 0 || s.minChannelBlocks < 1 || s.minChannelBlocks > s.lanes) return false;
        }
        // The fallbacks run down the table to the portable code, and a
        // processor that runs a row runs its fallbacks.
        if (row.narrower <= row.id || (backEndRow(row.narrower).needs & ~row.needs) != 0) return false;
    }
    return backEndRow(BackEnd::portable).narrower == BackEnd::portable && backEndRow(BackEnd::portable).needs == 0;
}
static_assert(shapesHold());
}  // namespace back_end_checks

}  // namespace adpcmdec_vorn

namespace adpcmdec_vorn {

// The CpuFeature bits of this processor (and operating system) that this
// build has code for.
uint32_t detectCpuFeatures();

// The widest back-end that this build compiles and a processor with
// `features` runs.
constexpr BackEnd pickBackEnd(uint32_t features) {
    for (const BackEndRow &row : kBackEnds)
        if (row.built && (row.needs & features) == row.needs) return row.id;
    return BackEnd::portable;
}

static_assert(pickBackEnd(0) == BackEnd::portable);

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
    st.backEnd = static_cast<uint8_t>(pickBackEnd(detectCpuFeatures()));
    if (info.formatTag == ADPCM_FORMAT_DVIADPCM)
        setUpDvi(st, info);
    else
        setUpMs(st, info);
}

}  // namespace adpcmdec_vorn
// ---- src/engine/back_end_detect.cpp ----

#if ADPCMDEC_X86_64_VECTOR_BUILD && \
    (ADPCMDEC_HAVE_AVX512_PATHS || ADPCMDEC_HAVE_AVX2_PATHS || ADPCMDEC_HAVE_SSE41_PATHS)
#include <cpuid.h>
#elif ADPCMDEC_HAVE_NEON_PATHS && ADPCMDEC_NEON_ASKED_AT_SETUP
#include <sys/auxv.h>
#endif

namespace adpcmdec_vorn {

#if ADPCMDEC_WASM_SIMD_BUILD && ADPCMDEC_HAVE_SSE41_PATHS
// A WebAssembly module built for SIMD runs only where the engine has it.
uint32_t detectCpuFeatures() { return kCpuSse41; }
#elif ADPCMDEC_X86_64_VECTOR_BUILD && \
    (ADPCMDEC_HAVE_AVX512_PATHS || ADPCMDEC_HAVE_AVX2_PATHS || ADPCMDEC_HAVE_SSE41_PATHS)
namespace {

// The state components that the operating system saves on a context switch
// (XCR0), once it has said that it manages them (OSXSAVE).
uint32_t savedStateComponents(unsigned leaf1Ecx) {
    if ((leaf1Ecx & bit_OSXSAVE) == 0) return 0;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    return xcr0Low;
}

// XCR0: the SSE and AVX state (XMM and the YMM upper halves), and for
// AVX-512 the opmask registers, the ZMM upper halves and ZMM16-31.
constexpr uint32_t kYmmState = 0x6u;
constexpr uint32_t kZmmState = 0xE0u;

// Whether this is an AMD processor of family 1Ah (Zen 5) or later, whose
// simple vector integer operations take two cycles. CPUID's vendor string
// and its base family plus extended family (leaf 1, EAX bits 8-11 and
// 20-27).
bool hasSlowVectorChains() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool amd = ebx == 0x68747541u && edx == 0x69746E65u && ecx == 0x444D4163u;  // "AuthenticAMD"
    if (!amd || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const unsigned baseFamily = (eax >> 8) & 0xFu;
    const unsigned family = baseFamily == 0xFu ? baseFamily + ((eax >> 20) & 0xFFu) : baseFamily;
    return family >= 0x1Au;
}

}  // namespace

uint32_t detectCpuFeatures() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    uint32_t features = 0;
    // The SSE4.1 code also shuffles bytes with SSSE3's pshufb.
    if ((ecx & bit_SSE4_1) != 0 && (ecx & bit_SSSE3) != 0) features |= kCpuSse41;
    const uint32_t saved = savedStateComponents(ecx);
    if ((ecx & bit_AVX) == 0 || (saved & kYmmState) != kYmmState) return features;
    unsigned leaf7Ebx = 0;
    if (__get_cpuid_count(7, 0, &eax, &leaf7Ebx, &ecx, &edx) == 0) return features;
    if ((leaf7Ebx & bit_AVX2) != 0) features |= kCpuAvx2;
    // An operating system may leave the AVX-512 state off (or, as macOS
    // does, turn it on only at a program's first use), so the processor's
    // bits alone do not make the code safe to run.
    constexpr unsigned kAvx512Bits = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    if ((leaf7Ebx & kAvx512Bits) == kAvx512Bits && (saved & kZmmState) == kZmmState) features |= kCpuAvx512;
    if (hasSlowVectorChains()) features |= kCpuSlowVectorChains;
    return features;
}
#elif ADPCMDEC_HAVE_NEON_PATHS && ADPCMDEC_NEON_ASKED_AT_SETUP
uint32_t detectCpuFeatures() { return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0 ? uint32_t{kCpuNeon} : 0u; }
#elif ADPCMDEC_HAVE_NEON_PATHS
uint32_t detectCpuFeatures() { return kCpuNeon; }
#else
uint32_t detectCpuFeatures() { return 0; }
#endif

}  // namespace adpcmdec_vorn
// ---- src/msadpcm/ms_blocks_avx512.cpp ----
// Microsoft ADPCM in the sixteen AVX-512 lanes: the x86 kernel
// (ms_lanes_x86.h) in 512-bit registers. The step is bound by its serial
// chain (two multiplies, the pack and the unpack), not by throughput: twice
// the AVX2 lanes in one register take about the time of one AVX2 group,
// which is what two AVX2 groups in lockstep cannot, with sixteen registers
// for both groups' state and constants.
// ---- src/engine/x86/avx512_lanes.h ----
// The AVX-512 lanes for 32-bit steps: sixteen 32-bit lanes, one channel of
// one block each (engine/lane_groups.h); a mono group is sixteen blocks, a
// stereo group eight, left channels in the even lanes and right ones in the
// odd lanes. The driver and the register operations are x86_lanes.h in
// namespace avx512; Width is what 512-bit registers do their own way. Only
// functions in this namespace (and the IMA ADPCM kernel's, which has lanes
// of its own) carry the AVX-512 target attribute.

// ---- src/engine/x86/avx512_begin.h ----
// Names the AVX-512 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx512), its register (__m512i)
// and intrinsic prefix (_mm512_), and the target attribute of every function
// with vector instructions (F for the 512-bit registers and opmasks, BW for
// 8- and 16-bit elements, VL for their 128- and 256-bit forms). No include
// guard: each AVX-512 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>

// ---- src/engine/lane_groups.h ----
// What every lane-group driver shares: which block each lane decodes, the
// headers and the ends of blocks (by the portable code), and the loop over
// groups. A driver decodes only the data words of a group in its vector
// lanes. Nothing here uses vector instructions, so back-end files of any
// target may instantiate it.
//
// Each lane carries one channel of one block. A mono group is one block a
// lane; a stereo group gives each block two neighbouring lanes, left then
// right. A group with fewer blocks than it has room for repeats its last
// block in the spare lanes, which then store the same samples to the same
// places.
//
// A layout's Lanes describes its split, once for every back-end:
//   Channel, records  its channel record and the state's array of them
//   channels          1: a lane a block; 2: a lane a channel of a block
//   wordBytes         the block bytes that one pass of a driver covers (a
//                     32-bit code word a lane, or a stereo unit of one word
//                     a channel)
//   wordStart(c)      channel c's first code word, from the block's start
//
// laneGroups below is the loop over a run's groups that each back-end's
// kernel file instantiates with its driver (LaneDriverOf, lane_entry.h).

#include <cstdint>

// ---- src/engine/format_layout.h ----
// What a format's layout tells the walkers, and the facts about whole blocks
// that follow from it.
//
// A layout (one per format and channel count: msadpcm/ms_layouts.h,
// imaadpcm/dvi_layouts.h) supplies:
//   kFraming:                  its row of the framing table
//                              (framing/block_framing.h), and from it
//   headerSize, headerSamples: bytes and samples of a block header
//   unitSize, unitSamples:     bytes and samples of a data unit
//                              (all five from LayoutFraming below)
//   header(st, in, stage):     one header: sets the channel records and stages
//                              its samples, the first in output order in the
//                              highest slot
//   unit(st, in, stage):       one data unit, staged the same way
//   units(st, in, n, out):     n data units of one block straight to the
//                              output, with the channel state in registers
//   Lanes:                     how whole blocks split into vector lanes
//                              (engine/lane_groups.h)

#include <concepts>
#include <cstdint>


namespace adpcmdec_vorn {

template <class Layout>
concept FormatLayout = requires(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
    { Layout::kFraming } -> std::convertible_to<BlockFraming>;
    { Layout::headerSize } -> std::convertible_to<uint32_t>;
    { Layout::unitSize } -> std::convertible_to<uint32_t>;
    { Layout::headerSamples } -> std::convertible_to<unsigned>;
    { Layout::unitSamples } -> std::convertible_to<unsigned>;
    Layout::header(st, in, stage);
    Layout::unit(st, in, stage);
};

template <class Layout>
concept RunLayout = FormatLayout<Layout> && requires(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
    Layout::units(st, in, n, out);
    typename Layout::Lanes;
};

// A layout's framing, from the table: the base of each layout.
template <Format format, unsigned channels>
struct LayoutFraming {
    static constexpr BlockFraming kFraming = framingFor(format, channels);
    static constexpr uint32_t headerSize = kFraming.headerBytes;
    static constexpr unsigned headerSamples = kFraming.headerSamples();
    static constexpr uint32_t unitSize = kFraming.unitBytes;
    static constexpr unsigned unitSamples = kFraming.unitSamples();
};

// Checks that every walker of a layout relies on; instantiated by each.
template <class Layout>
struct FramingChecks {
    // Headers are staged by both walkers, units by the reference one.
    static_assert(Layout::headerSamples <= kStageSlots, "a header's samples must fit the stage");
    static_assert(Layout::unitSamples <= kStageSlots, "a unit's samples must fit the stage");
    static constexpr bool ok = true;
};

// The samples of one well-formed block of `blockAlign` bytes.
template <class Layout>
constexpr uint32_t blockSamples(uint32_t blockAlign) {
    return Layout::headerSamples + (blockAlign - Layout::headerSize) / Layout::unitSize * Layout::unitSamples;
}

// Writes a staged header's samples to the output in order; returns the
// output position after them.
template <class Layout>
int16_t *writeStagedHeader(const ADPCM_DecState &st, int16_t *out) {
    for (unsigned k = Layout::headerSamples; k > 0; --k) *out++ = st.stage[k - 1];
    return out;
}

}  // namespace adpcmdec_vorn
// ---- src/engine/lane_entry.h ----
// Where the dispatch point meets the back-ends' kernels: the one entry per
// back-end and layout, declared here and instantiated in each kernel file
// (lane_groups.h defines it).

#include <cstdint>


namespace adpcmdec_vorn {

// `blocks` whole well-formed blocks of `blockAlign` bytes at `in`, decoded
// to `out`; the channel records end as the last block leaves them.
struct BlockRun {
    ADPCM_DecState &st;
    const uint8_t *in;
    uint32_t blocks;
    uint16_t blockAlign;
    int16_t *out;
};

// Decodes a run in lane groups of back-end B.
template <BackEnd B, class Layout>
void laneGroups(const BlockRun &run);

// Back-end B's lane-group driver for a layout, which its kernel files
// specialize (for one layout, or for both layouts of a format): Layout,
// kLanes, and run(ch, in, offsets, words, out), which decodes `words` passes
// over the group's lanes from and back to their channel records `ch`,
// writing each block's samples from its `out` pointer on.
template <BackEnd B, class Layout, Format = Layout::kFraming.format>
struct LaneDriverOf;

}  // namespace adpcmdec_vorn

// Registers row B's kernel for one format, in the kernel file that compiles
// it (inside namespace adpcmdec_vorn): the row's driver for both of the
// format's layouts, Prefix##MonoLayout and Prefix##StereoLayout (Dvi, Ms),
// given by the rest of the line, in which `Layout` names each; and
// laneGroups instantiated for the two, the entries the dispatch point calls.
#define ADPCMDEC_LANE_ROW(B, Prefix, ...)                                                        \
    template <class Layout>                                                                      \
    struct LaneDriverOf<B, Layout, Prefix##MonoLayout::kFraming.format> : __VA_ARGS__ {};        \
    static_assert(Prefix##MonoLayout::kFraming.format == Prefix##StereoLayout::kFraming.format); \
    template void laneGroups<B, Prefix##MonoLayout>(const BlockRun &);                           \
    template void laneGroups<B, Prefix##StereoLayout>(const BlockRun &)

namespace adpcmdec_vorn {

template <unsigned kLanes>
struct LaneBlocks {
    uint32_t block[kLanes];  // the block of the call that each lane decodes
};

template <unsigned kLanes>
LaneBlocks<kLanes> laneBlocks(uint32_t first, uint32_t count, unsigned channels) {
    LaneBlocks<kLanes> lb{};
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        const uint32_t k = lane / channels;
        lb.block[lane] = first + (k < count ? k : count - 1);
    }
    return lb;
}

// Byte offsets from the call's input of each lane's first code word.
template <unsigned kLanes>
struct LaneOffsets {
    uint32_t at[kLanes];
};

template <class Lanes, unsigned kLanes>
LaneOffsets<kLanes> laneOffsets(const LaneBlocks<kLanes> &lb, uint32_t blockAlign) {
    LaneOffsets<kLanes> lo{};
    for (unsigned lane = 0; lane < kLanes; ++lane)
        lo.at[lane] = lb.block[lane] * blockAlign + Lanes::wordStart(lane % Lanes::channels);
    return lo;
}

// Decodes the headers of the lanes' blocks, writing their samples, and
// gives each lane its channel's starting state.
template <class Layout, unsigned kLanes>
void startLanes(ADPCM_DecState &st, const uint8_t *in, const LaneBlocks<kLanes> &lb, uint16_t blockAlign, int16_t *out,
                typename Layout::Lanes::Channel (&lanes)[kLanes]) {
    using Lanes = typename Layout::Lanes;
    for (unsigned lane = 0; lane < kLanes; lane += Lanes::channels) {
        const uint32_t b = lb.block[lane];
        if (lane == 0 || b != lb.block[lane - 1]) {
            Layout::header(st, in + b * blockAlign, st.stage);
            writeStagedHeader<Layout>(st, out + b * blockSamples<Layout>(blockAlign));
        }
        for (unsigned c = 0; c < Lanes::channels; ++c) lanes[lane + c] = (st.*Lanes::records)[c];
    }
}

// Continues each of `count` blocks from `first` with the portable code from
// its lanes' states after the `doneBytes` of data that the lanes decoded,
// block by block, so that the last block leaves the channel records.
template <class Layout, unsigned kLanes>
void finishLanes(ADPCM_DecState &st, const uint8_t *in, uint32_t first, uint32_t count, uint16_t blockAlign,
                 uint32_t doneBytes, int16_t *out, const typename Layout::Lanes::Channel (&lanes)[kLanes]) {
    using Lanes = typename Layout::Lanes;
    const uint32_t units = (blockAlign - Layout::headerSize - doneBytes) / Layout::unitSize;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = first + k;
        for (unsigned c = 0; c < Lanes::channels; ++c) (st.*Lanes::records)[c] = lanes[k * Lanes::channels + c];
        Layout::units(st, in + b * blockAlign + Layout::headerSize + doneBytes, units,
                      out + b * blockSamples<Layout>(blockAlign) + Layout::headerSamples +
                          doneBytes / Layout::unitSize * Layout::unitSamples);
    }
}

// The samples of one block that one pass over a word covers.
template <class Layout>
inline constexpr uint32_t kWordSamples = Layout::Lanes::wordBytes / Layout::unitSize *Layout::unitSamples;

// The data words of each block that a driver's lanes decode.
template <class Layout>
constexpr uint32_t laneWords(uint16_t blockAlign) {
    return (blockAlign - Layout::headerSize) / Layout::Lanes::wordBytes;
}

template <BackEnd B, class Layout>
void laneGroups(const BlockRun &run) {
    using Driver = LaneDriverOf<B, Layout>;
    using Lanes = typename Layout::Lanes;
    constexpr unsigned kLanes = Driver::kLanes;
    constexpr unsigned kBlocks = kLanes / Lanes::channels;
    static_assert(kLanes == backEndRow(B).shape(Layout::kFraming.format).lanes,
                  "a back-end's kernels have the lanes of its row");
    static_assert(Lanes::wordBytes % Layout::unitSize == 0);
    ADPCM_DecState &st = run.st;
    const uint8_t *const in = run.in;
    const uint32_t n = run.blocks;
    const uint16_t blockAlign = run.blockAlign;
    int16_t *const out = run.out;
    const uint32_t words = laneWords<Layout>(blockAlign);
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    for (uint32_t first = 0; first < n; first += kBlocks) {
        const uint32_t count = n - first < kBlocks ? n - first : kBlocks;
        const LaneBlocks<kLanes> lb = laneBlocks<kLanes>(first, count, Lanes::channels);
        typename Lanes::Channel ch[kLanes];
        startLanes<Layout>(st, in, lb, blockAlign, out, ch);
        int16_t *o[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) o[k] = out + lb.block[k * Lanes::channels] * spb + Layout::headerSamples;
        Driver::run(ch, in, laneOffsets<Lanes>(lb, blockAlign), words, o);
        finishLanes<Layout>(st, in, first, count, blockAlign, Lanes::wordBytes * words, out, ch);
    }
}

}  // namespace adpcmdec_vorn

#if ADPCMDEC_HAVE_AVX512_PATHS
#include <immintrin.h>
#endif

// GCC 12's AVX-512 intrinsics start their unused results from a variable
// initialized with itself, which its -Wuninitialized takes for a fault in
// the code they are inlined into: silenced up to target_end.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif

#define ADPCMDEC_X86_TARGET avx512
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX512_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m512i
#define ADPCMDEC_X86(op) _mm512_##op
#define ADPCMDEC_X86_SI(op) _mm512_##op##_si512

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx512 {

struct Width {
    // Four code words a lane from `step` bytes after each lane's first, w[k]
    // holding word k of every lane: sixteen bytes a lane, loaded whole (lanes
    // r, r + 4, r + 8 and r + 12 into the parts of one register) and
    // transposed by four lanes. One word a lane at a time takes sixteen
    // loads and sixteen inserts, which hold up the step's packs and unpacks
    // (the step then took 24 cycles, against 14).
    ADPCMDEC_LANE_FN static void loadFourWords(const uint8_t *in, const uint32_t *at, uint32_t step, __m512i (&w)[4]) {
        const auto row = [&](unsigned lane) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at[lane] + step));
        };
        __m512i rows[4];
        for (unsigned r = 0; r < 4; ++r) {
            const __m512i low = _mm512_inserti32x4(_mm512_castsi128_si512(row(r)), row(r + 4), 1);
            rows[r] = _mm512_inserti32x4(_mm512_inserti32x4(low, row(r + 8), 2), row(r + 12), 3);
        }
        const __m512i t0 = _mm512_unpacklo_epi32(rows[0], rows[1]), t1 = _mm512_unpackhi_epi32(rows[0], rows[1]);
        const __m512i t2 = _mm512_unpacklo_epi32(rows[2], rows[3]), t3 = _mm512_unpackhi_epi32(rows[2], rows[3]);
        w[0] = _mm512_unpacklo_epi64(t0, t2);
        w[1] = _mm512_unpackhi_epi64(t0, t2);
        w[2] = _mm512_unpacklo_epi64(t1, t3);
        w[3] = _mm512_unpackhi_epi64(t1, t3);
    }

    // From the stack to the register by inserts, not by one load that the
    // sixteen stores before it could not forward to.
    ADPCMDEC_LANE_FN static __m512i fromInts(const int32_t (&w)[16]) {
        return _mm512_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13],
                                 w[14], w[15]);
    }

    // table[code] for the 4-bit code at bit `shift` of each lane's word: the
    // whole table fits one register, and vpermd reads only the low four bits
    // of each index (`code` and `signedCode` are unused here).
    template <const std::array<int16_t, 16> &table, int shift>
    ADPCMDEC_LANE_FN static __m512i lookUpByCode(__m512i words, __m512i, __m512i) {
        const __m512i index = shift == 0 ? words : _mm512_srli_epi32(words, shift);
        const __m512i entries =
            _mm512_setr_epi32(table[0], table[1], table[2], table[3], table[4], table[5], table[6], table[7], table[8],
                              table[9], table[10], table[11], table[12], table[13], table[14], table[15]);
        return _mm512_permutexvar_epi32(index, entries);
    }

    // The 4-bit code at bit `shift` of each lane's word as -8..7, shifted out
    // of the word (`code`, 0..15, is unused here).
    template <int shift>
    ADPCMDEC_LANE_FN static __m512i signedCode(__m512i words, __m512i) {
        return _mm512_srai_epi32(_mm512_slli_epi32(words, 28 - shift), 28);
    }

    // In the odd lanes, the word moved up four bits.
    ADPCMDEC_LANE_FN static __m512i oddLanesUp4(__m512i w) { return _mm512_mask_slli_epi32(w, 0xAAAA, w, 4); }

    // r's 128-bit part p of four (part 0 costs no instruction).
    template <unsigned p>
    ADPCMDEC_LANE_FN static __m128i part(__m512i r) {
        return _mm512_extracti32x4_epi32(r, p);
    }
};

}  // namespace adpcmdec_vorn::avx512
#endif

// The driver and register operations of this width,
// ---- src/engine/x86/x86_lanes.h ----
// The x86 lane-group driver and the register operations its kernels are
// written with, once for every width. The target's lanes header
// (sse41_lanes.h, avx2_lanes.h) includes this text between its begin and
// end headers, after its Width: the few operations that each width does its
// own way. Everything here then exists once per target, in the target's
// namespace and with its target attribute on every function, so that no
// vector type crosses a function compiled for another target and no
// template is shared between targets.
//
// Lanes are 32 bits; a wider register is 128-bit parts of four lanes each
// (the unpack and shuffle instructions work within each part), so what is
// said of four lanes below holds for each part.
//
// No include guard: included once per target.
#include <utility>

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct Vec : Width {
    using Reg = ADPCMDEC_X86_REG;
    static constexpr unsigned kLanes = sizeof(Reg) / sizeof(int32_t);

    ADPCMDEC_LANE_FN static Reg loadInts(const int32_t *v) {
        return ADPCMDEC_X86_SI(loadu)(reinterpret_cast<const Reg *>(v));
    }
    ADPCMDEC_LANE_FN static void storeInts(int32_t *v, Reg x) {
        ADPCMDEC_X86_SI(storeu)(reinterpret_cast<Reg *>(v), x);
    }
    ADPCMDEC_LANE_FN static Reg set1(int32_t v) { return ADPCMDEC_X86(set1_epi32)(v); }

    ADPCMDEC_LANE_FN static Reg add(Reg a, Reg b) { return ADPCMDEC_X86(add_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg sub(Reg a, Reg b) { return ADPCMDEC_X86(sub_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg mul(Reg a, Reg b) { return ADPCMDEC_X86(mullo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg max(Reg a, Reg b) { return ADPCMDEC_X86(max_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg min(Reg a, Reg b) { return ADPCMDEC_X86(min_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg clamp(Reg v, int32_t low, int32_t high) { return min(max(v, set1(low)), set1(high)); }
    ADPCMDEC_LANE_FN static Reg bitAnd(Reg a, Reg b) { return ADPCMDEC_X86_SI(and)(a, b); }
    ADPCMDEC_LANE_FN static Reg bitOr(Reg a, Reg b) { return ADPCMDEC_X86_SI(or)(a, b); }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftLeft(Reg a) {
        return ADPCMDEC_X86(slli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRight(Reg a) {
        return ADPCMDEC_X86(srli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRightSigned(Reg a) {
        return ADPCMDEC_X86(srai_epi32)(a, n);
    }
    // The low 16 bits of each lane times those of `b`, plus the high ones'
    // product (pmaddwd), wrapping at 32 bits.
    ADPCMDEC_LANE_FN static Reg mulAddPairs(Reg a, Reg b) { return ADPCMDEC_X86(madd_epi16)(a, b); }
    // Per four lanes: a's lanes saturated to int16 in words 0-3, b's in 4-7.
    ADPCMDEC_LANE_FN static Reg packSaturated(Reg a, Reg b) { return ADPCMDEC_X86(packs_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow16(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh16(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow32(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh32(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow64(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi64)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh64(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi64)(a, b); }

    // Writes r's 128-bit parts (Width's part<p>): part p to out[p * stride]
    // + at.
    ADPCMDEC_LANE_FN static void storeParts(Reg r, int16_t *const *out, unsigned stride, unsigned at = 0) {
        storePartsOf(r, out, stride, at, std::make_integer_sequence<unsigned, kLanes / 4>());
    }
    template <unsigned... p>
    ADPCMDEC_LANE_FN static void storePartsOf(Reg r, int16_t *const *out, unsigned stride, unsigned at,
                                              std::integer_sequence<unsigned, p...>) {
        (_mm_storeu_si128(reinterpret_cast<__m128i *>(out[p * stride] + at), Width::template part<p>(r)), ...);
    }
    // Per 128 bits, byte k of `table` for each byte index k (0 for an index
    // with bit 7 set; pshufb).
    ADPCMDEC_LANE_FN static Reg lookUpBytes(Reg table, Reg index) { return ADPCMDEC_X86(shuffle_epi8)(table, index); }

    // The 4-bit code at bit `shift` of each lane's word, 0..15. (As a signed
    // number, -8..7, it is Width's signedCode.)
    template <int shift>
    ADPCMDEC_LANE_FN static Reg nibble(Reg words) {
        if constexpr (shift == 28) return shiftRight<28>(words);
        return bitAnd(shiftRight<shift>(words), set1(15));
    }

    // One code word a lane, `step` bytes after each lane's first (x86 is
    // little-endian, as the stream is). Scalar loads: on current processors
    // faster than a gather.
    ADPCMDEC_LANE_FN static Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        int32_t w[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + at[lane] + step, sizeof w[lane]);
        return fromInts(w);
    }
};

// Two steps' samples, each packed by packSaturated into words 0-3 (of each
// part), side by side: the first step's in words 0-3, the second's in 4-7.
ADPCMDEC_LANE_FN Vec::Reg joinSteps(Vec::Reg first, Vec::Reg second) { return Vec::unpackLow64(first, second); }

// Eight steps of the mono lanes, as four joinSteps pairs, to eight
// consecutive samples at each lane's output: per four lanes an 8 x 4 ->
// 4 x 8 transpose of 16-bit elements.
ADPCMDEC_LANE_FN void storeMonoSteps(Vec::Reg p01, Vec::Reg p23, Vec::Reg p45, Vec::Reg p67, int16_t *const *out) {
    const Vec::Reg t0 = Vec::unpackLow16(p01, p23), t1 = Vec::unpackHigh16(p01, p23);
    const Vec::Reg t2 = Vec::unpackLow16(p45, p67), t3 = Vec::unpackHigh16(p45, p67);
    const Vec::Reg u0 = Vec::unpackLow16(t0, t1), u1 = Vec::unpackHigh16(t0, t1);
    const Vec::Reg u2 = Vec::unpackLow16(t2, t3), u3 = Vec::unpackHigh16(t2, t3);
    Vec::storeParts(Vec::unpackLow64(u0, u2), out + 0, 4);
    Vec::storeParts(Vec::unpackHigh64(u0, u2), out + 1, 4);
    Vec::storeParts(Vec::unpackLow64(u1, u3), out + 2, 4);
    Vec::storeParts(Vec::unpackHigh64(u1, u3), out + 3, 4);
}

// Four steps of the stereo blocks (left, right lane pairs), as two joinSteps
// pairs, to eight interleaved samples `at` samples past each block's output.
// After packing each left-right pair is one 32-bit element.
ADPCMDEC_LANE_FN void storeStereoSteps(Vec::Reg p01, Vec::Reg p23, int16_t *const *out, unsigned at = 0) {
    const Vec::Reg t0 = Vec::unpackLow32(p01, p23), t1 = Vec::unpackHigh32(p01, p23);
    Vec::storeParts(Vec::unpackLow32(t0, t1), out + 0, 2, at);
    Vec::storeParts(Vec::unpackHigh32(t0, t1), out + 1, 2, at);
}

// What every kernel of a layout in these lanes has.
template <class Layout_>
struct LaneKernel {
    using Layout = Layout_;
    static constexpr unsigned kLanes = Vec::kLanes;

    ADPCMDEC_LANE_FN static Vec::Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return Vec::loadWords(in, at, step);
    }
    // Where the width has it.
    template <class V = Vec>
    ADPCMDEC_LANE_FN static auto loadFourWords(const uint8_t *in, const uint32_t *at, uint32_t step,
                                               typename V::Reg (&w)[4]) -> decltype(V::loadFourWords(in, at, step, w)) {
        return V::loadFourWords(in, at, step, w);
    }
};

// The driver of a kernel, whose members are:
//   Layout, kLanes
//   State                    the lanes' channel state in registers
//   load(ch), store(v, ch)   from and to the lanes' channel records
//   loadWords(in, at, step)  each lane's code word `step` bytes after its first
//   decode(v, words, out)    one word a lane to its samples at the blocks'
//                            `out` pointers, as the layout orders them
// Where the width loads four words a lane at once (Width's
// loadFourWords), the driver takes whole blocks four words at a time.
template <class Kernel>
concept TakesFourWords = requires(const uint8_t *in, const uint32_t *at, Vec::Reg (&w)[4], typename Kernel::State &v,
                                  int16_t *const *out) {
    Kernel::loadFourWords(in, at, 0u, w);
    Kernel::decode(v, w[0], out);
};

template <class Kernel>
struct LaneDriver {
    using Layout = typename Kernel::Layout;
    using Lanes = typename Layout::Lanes;
    static constexpr unsigned kLanes = Kernel::kLanes;

    ADPCMDEC_LANE_TARGET static void run(typename Lanes::Channel (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words,
                                         int16_t *(&out)[kLanes / Lanes::channels]) {
        typename Kernel::State v = Kernel::load(ch);
        uint32_t w = 0;
        if constexpr (TakesFourWords<Kernel>) {
            for (; w + 4 <= words; w += 4) {
                Vec::Reg group[4];
                Kernel::loadFourWords(in, lo.at, Lanes::wordBytes * w, group);
                for (const Vec::Reg &word : group) {
                    Kernel::decode(v, word, out);
                    for (auto &p : out) p += kWordSamples<Layout>;
                }
            }
        }
        for (; w < words; ++w) {
            Kernel::decode(v, Kernel::loadWords(in, lo.at, Lanes::wordBytes * w), out);
            for (auto &p : out) p += kWordSamples<Layout>;
        }
        Kernel::store(v, ch);
    }
};

// Two groups of one kernel side by side, as one group of twice the lanes
// (the first kHalf lanes in the first group): where one group's step waits
// on its serial chain or its lookups, the other group's fills the wait.
template <class Group_>
struct TwoGroups {
    using Group = Group_;
    using Layout = typename Group::Layout;
    using Channel = typename Layout::Lanes::Channel;
    static constexpr unsigned kHalf = Group::kLanes;
    static constexpr unsigned kLanes = 2 * kHalf;
    using Word = decltype(Group::loadWords(nullptr, nullptr, 0));
    struct State {
        typename Group::State low, high;
    };
    struct Words {
        Word low, high;
    };

    ADPCMDEC_LANE_FN static State load(const Channel *ch) { return {Group::load(ch), Group::load(ch + kHalf)}; }
    ADPCMDEC_LANE_FN static void store(const State &v, Channel *ch) {
        Group::store(v.low, ch);
        Group::store(v.high, ch + kHalf);
    }
    ADPCMDEC_LANE_FN static Words loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return {Group::loadWords(in, at, step), Group::loadWords(in, at + kHalf, step)};
    }
    ADPCMDEC_LANE_FN static void decode(State &v, const Words &w, int16_t *const *out) {
        Group::decode(v.low, w.low, out);
        Group::decode(v.high, w.high, out + kHalf / Layout::Lanes::channels);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET
#endif
// and the end of the target's names.
// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// The kernel for AVX-512: the target's names,
// ---- src/engine/x86/avx512_begin.h ----
// Names the AVX-512 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx512), its register (__m512i)
// and intrinsic prefix (_mm512_), and the target attribute of every function
// with vector instructions (F for the 512-bit registers and opmasks, BW for
// 8- and 16-bit elements, VL for their 128- and 256-bit forms). No include
// guard: each AVX-512 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_AVX512_PATHS
#include <immintrin.h>
#endif

// GCC 12's AVX-512 intrinsics start their unused results from a variable
// initialized with itself, which its -Wuninitialized takes for a fault in
// the code they are inlined into: silenced up to target_end.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif

#define ADPCMDEC_X86_TARGET avx512
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX512_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m512i
#define ADPCMDEC_X86(op) _mm512_##op
#define ADPCMDEC_X86_SI(op) _mm512_##op##_si512
// the kernel text,
// ---- src/msadpcm/ms_lanes_x86.h ----
// Microsoft ADPCM in x86 lanes, for every width: included by each x86
// kernel file between its target's begin and end headers (so once per
// target, in the target's namespace), and written against the target's
// Vec (engine/x86/x86_lanes.h).
//
// The channel state of the lanes: sample1 in the low and sample2 in the
// high 16 bits of one lane (so that pmaddwd forms the prediction sum, with
// the same 32-bit wrap as the scalar step), the coefficients likewise, and
// delta. `last` holds sample1 once more, saturated and packed into words
// 0-3 (of each 128-bit part): the form in which a step's new sample comes
// out.
//
// No include guard: included once per target.
#include <cstdint>

// ---- src/engine/branch_hints.h ----
// Hints for the compiler about conditions on a decoding step's serial chain.

// A condition whose outcome follows the data, not a pattern (a saturation
// in loud passages, the delta's floor in quiet ones): compiled as a
// conditional move rather than a branch that would mispredict.
#if defined(__clang__)
#define ADPCMDEC_UNPREDICTABLE(c) __builtin_unpredictable(c)
#elif defined(__GNUC__)
#define ADPCMDEC_UNPREDICTABLE(c) __builtin_expect_with_probability(!!(c), 1, 0.5)
#else
#define ADPCMDEC_UNPREDICTABLE(c) (c)
#endif

// A condition that real streams almost never meet.
#if defined(__GNUC__) || defined(__clang__)
#define ADPCMDEC_RARELY(c) __builtin_expect(!!(c), 0)
#else
#define ADPCMDEC_RARELY(c) (c)
#endif

// Where GNU-style inline assembly is at hand (x86-64 and aarch64), an empty
// asm statement that the compiler must assume changes `v`: it keeps a rare
// branch a branch (its body cannot become conditional moves on the chain)
// and keeps a sum formed where it stands, off the chain it is added to.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__aarch64__))
#define ADPCMDEC_OPAQUE(v) __asm__("" : "+r"(v))
#else
#define ADPCMDEC_OPAQUE(v) ((void)0)
#endif
// ---- src/msadpcm/ms_layouts.h ----
// Block layouts of Microsoft ADPCM for the block walker.
//
// Mono block:   predictor(1) delta(2) sample1(2) sample2(2), then data bytes,
//               high nibble first.
// Stereo block: the same four fields for both channels, grouped by field,
//               left before right (14 bytes); each data byte holds the left
//               code in bits 4..7 and the right code in bits 0..3.
// sample2 is the block's first output sample, sample1 its second.

#include <cstdint>

// ---- src/engine/stream_bytes.h ----
// Little-endian fields and 4-bit codes of compressed input. Block headers
// put 16-bit fields at odd offsets, so nothing here assumes alignment.

#include <cstdint>

namespace adpcmdec_vorn {

inline uint16_t readU16le(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline int16_t readS16le(const uint8_t *p) { return static_cast<int16_t>(readU16le(p)); }

inline unsigned lowNibble(uint8_t b) { return b & 0x0Fu; }
inline unsigned highNibble(uint8_t b) { return static_cast<unsigned>(b) >> 4; }

}  // namespace adpcmdec_vorn
// ---- src/msadpcm/ms_decode_nibble.h ----
// One Microsoft ADPCM code to one sample.

#include <cstdint>

// ---- src/engine/compact_build.h ----
// The compact build (ADPCMDEC_COMPACT=1, CMake's ADPCMDEC_COMPACT option):
// the smallest code, for microcontrollers, where a few KiB of flash count
// for more than the speed of the serial step. It decodes the same samples:
//  - IMA ADPCM works out each code's difference from the 89-entry step
//    table by the published shift-and-add form (dvi_decode_nibble.h), where
//    the fast build looks it up in the 5.6 KiB table of all differences;
//  - the decoding steps of both formats are left to the compiler to inline
//    or not (at -Os it keeps one copy of each and calls it) where the fast
//    build forces them inline, and the loops over a stereo unit's codes
//    stay loops.
// The walker, the dispatch point and the back-ends are the same in both.

#ifndef ADPCMDEC_COMPACT
#define ADPCMDEC_COMPACT 0
#endif

// How a decoding step joins its callers: forced inline in the fast build,
// as the compiler likes in the compact one; and how far the loops over a
// stereo unit's four code bytes unroll.
#if ADPCMDEC_COMPACT
#define ADPCMDEC_STEP
#define ADPCMDEC_UNIT_UNROLL "GCC unroll 1"
#else
#define ADPCMDEC_STEP [[gnu::always_inline]]
#define ADPCMDEC_UNIT_UNROLL "GCC unroll 4"
#endif
#if defined(__GNUC__) || defined(__clang__)
#define ADPCMDEC_UNROLL_UNIT _Pragma(ADPCMDEC_UNIT_UNROLL)
#else
#define ADPCMDEC_UNROLL_UNIT
#endif
// ---- src/engine/saturate.h ----
// Every decoded sample is clamped to the 16-bit range.

#include <cstdint>

namespace adpcmdec_vorn {

inline int16_t saturateToInt16(int32_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

}  // namespace adpcmdec_vorn
// ---- src/msadpcm/ms_tables.h ----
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

namespace adpcmdec_vorn {

ADPCMDEC_STEP inline int16_t MSADPCM_DecodeNibble(MSADPCM_ChannelState &ch, unsigned code) {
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
// ---- src/msadpcm/ms_header.h ----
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
// ---- src/msadpcm/ms_in_order.h ----
// Microsoft ADPCM data bytes of one block in order, with the channel state
// in registers: what decodes a call that holds no whole block, the rest of
// a block around whole ones, and what the lanes leave of each block. Its
// speed is that of the step's serial chain and, with two chains side by
// side, of its instruction count, so the step is written to keep both low
// (MSADPCM_DecodeNibble, ms_decode_nibble.h, is the plain form and gives the
// same samples).
//
// Rewritings of the step, each exact:
// - The code's step is added before the shift: ((sum >> 8) + e * delta) ==
//   (sum + (e * delta << 8)) >> 8 for the floor shift, as long as neither
//   sum wraps at 32 bits. With |coef1| + |coef2| below 61440 neither can
//   (32768 * 61440 + 8 * 65535 * 256 < 2^31); every built-in pair is far
//   below, and a block with a larger custom pair takes the plain step.
// - With 64-bit registers one multiply gives both products of the delta:
//   delta * (adapt + e * 2^40) holds delta * adapt (below 2^26) in its low
//   32 bits and e * delta * 2^8 from bit 32 on.
// - With 64-bit registers one multiply also gives the prediction (the wide
//   step below), and the serial chain is that multiply, an add and a shift.
// - 32-bit registers: the code's factors are looked up by the code, and
//   mono multiplies the next prediction's sample before saturating it:
//   sat(x) * coef1 is x * coef1 when x fits 16 bits and one of two constants
//   of the block otherwise, chosen after the multiply.

#include <array>
#include <cstddef>
#include <cstdint>


namespace adpcmdec_vorn {

struct MsCodeStep {
    int64_t factors;     // adapt + e * 2^40, for one multiply by the delta
    int32_t signedCode;  // e, -8..7
    uint32_t adapt;      // MSADPCM_AdaptTable[code]
};

inline constexpr std::array<MsCodeStep, 16> kMsCodeSteps = [] {
    std::array<MsCodeStep, 16> t{};
    for (unsigned code = 0; code < 16; ++code) {
        const auto adapt = static_cast<uint16_t>(MSADPCM_AdaptTable[code]);
        const int32_t e = static_cast<int32_t>(code ^ 8u) - 8;
        t[code] = {static_cast<int64_t>(adapt) + static_cast<int64_t>(e) * (int64_t{1} << 40), e, adapt};
    }
    return t;
}();
static_assert(kMsCodeSteps[8].factors == 768 - (int64_t{8} << 40));

// Which form of the step runs: the wide step where registers are 64 bits.
inline constexpr bool kMsWideSteps = sizeof(void *) >= 8;

// The largest |coef1| + |coef2| of the folded step (above).
inline constexpr int32_t kMsFoldedCoefLimit = 61440;
static_assert(int64_t{32768} * kMsFoldedCoefLimit + int64_t{8} * 65535 * 256 < (int64_t{1} << 31));

inline bool msStepFolds(const MSADPCM_ChannelState &ch) {
    const int32_t c1 = ch.coef1, c2 = ch.coef2;
    return (c1 < 0 ? -c1 : c1) + (c2 < 0 ? -c2 : c2) < kMsFoldedCoefLimit;
}

// ---- The wide step (64-bit registers) ----
//
// The code's factors are looked up by the whole data byte (the high code's
// at [byte], the low one's at [256 + byte]), which spares taking the byte
// apart.
inline constexpr std::array<int64_t, 512> kMsByteFactors = [] {
    std::array<int64_t, 512> t{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        t[byte] = kMsCodeSteps[byte >> 4].factors;
        t[256 + byte] = kMsCodeSteps[byte & 15u].factors;
    }
    return t;
}();

// The prediction in one multiply: modulo 2^64, sample1 * (coef1 * 2^32 +
// coef2) + sample2 * coef2 * 2^32 is (sample1 * coef1 + sample2 * coef2) *
// 2^32 + sample1 * coef2. Adding the factors' product (delta * adapt below
// bit 32, e * delta * 2^8 from it) and 2^31 - 1 keeps the low half within
// [0, 2^32) (|sample1 * coef2| <= 2^30, delta * adapt < 2^26), so nothing
// borrows from or carries into bit 32: bits 32 to 63 are the folded step's
// 32-bit sum, and the arithmetic shift by 40 is its floor shift by 8. The
// term of sample2 is formed a step ahead, so the chain from one sample to
// the next is one multiply, one add and the shift.
inline constexpr uint64_t kMsLowHalfBias = 0x7FFFFFFFu;
static_assert((uint64_t{1} << 30) + uint64_t{65535} * 768 + kMsLowHalfBias < (uint64_t{1} << 32));
static_assert(kMsLowHalfBias >= (uint64_t{1} << 30));

// One channel's state as the wide step keeps it.
struct MsWideChain {
    uint64_t sample;     // sample1, sign-extended
    uint64_t coefs;      // coef1 * 2^32 + coef2
    uint64_t coef2High;  // coef2 * 2^32
    uint64_t carried;    // sample2 * coef2 * 2^32 + the bias: what the next step adds
    uint64_t delta;

    explicit MsWideChain(const MSADPCM_ChannelState &ch)
        : sample(static_cast<uint64_t>(int64_t{ch.sample1})),
          coefs((static_cast<uint64_t>(int64_t{ch.coef1}) << 32) + static_cast<uint64_t>(int64_t{ch.coef2})),
          coef2High(static_cast<uint64_t>(int64_t{ch.coef2}) << 32),
          carried(static_cast<uint64_t>(int64_t{ch.sample2}) * coef2High + kMsLowHalfBias),
          delta(ch.delta) {}
    // sample2 is the sample written before the last one.
    void to(MSADPCM_ChannelState &ch, int16_t sample2) const {
        ch.sample1 = static_cast<int16_t>(sample);
        ch.sample2 = sample2;
        ch.delta = static_cast<uint16_t>(delta);
    }
};

// The delta after a code from delta * adapt (below 2^26): the floor of 16
// comes before the cut to 16 bits (a product that reaches 65536 << 8 stores
// 0). The floor tests the product (product >> 8 < 16 exactly when product <
// 4096) beside the shift, and only a product of 2^24 or more (a delta
// beyond 21845, which real streams do not reach) needs the cut, so the
// chain from one delta to the next is the multiply, the shift and a
// conditional move. On x86-64 the floor is written as the conditional move
// it must be: compilers turn the select into a branch for some loops, and
// in quiet passages the floor comes and goes with the data.
ADPCMDEC_STEP inline uint64_t msNextDelta(uint32_t product) {
    uint64_t next = product >> 8;
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    __asm__("cmpl $4096, %k[product]\n\tcmovb %[floor], %[next]"
            : [next] "+r"(next)
            : [product] "r"(product), [floor] "r"(uint64_t{16})
            : "cc");
#else
    next = ADPCMDEC_UNPREDICTABLE(product >= 4096u) ? next : 16u;
#endif
    if (ADPCMDEC_RARELY(product >= (1u << 24))) {
        ADPCMDEC_OPAQUE(next);
        next &= 0xFFFFu;
    }
    return next;
}

// The wide step of one channel: returns the new sample. A sample beyond
// 16 bits (clipping, rare in real streams) takes a branch.
ADPCMDEC_STEP inline int16_t msWideStep(MsWideChain &c, int64_t factors) {
    const uint64_t both = c.delta * static_cast<uint64_t>(factors);
    c.delta = msNextDelta(static_cast<uint32_t>(both));
    uint64_t addend = both + c.carried;
    ADPCMDEC_OPAQUE(addend);
    auto x = static_cast<int64_t>(c.sample * c.coefs + addend) >> 40;
    if (ADPCMDEC_RARELY(static_cast<uint64_t>(x + 32768) > 0xFFFFu)) {
        ADPCMDEC_OPAQUE(x);
        x = (x >> 63) ^ 0x7FFF;
    }
    c.carried = c.sample * c.coef2High + kMsLowHalfBias;
    c.sample = static_cast<uint64_t>(x);
    return static_cast<int16_t>(x);
}

// Two chains side by side (two mono blocks, and stereo where the assembly
// loop below is not built) are bound by the work of a step rather than by
// its chain, and by the registers that hold both states: each keeps its two
// samples in one register, sample2 * 2^32 + sample1, which multiplies by
// coef1 * 2^32 + coef2 to the same sum.
struct MsPackedChain {
    uint64_t samples;  // sample2 * 2^32 + sample1, as a signed 64-bit number
    uint64_t coefs;    // coef1 * 2^32 + coef2
    uint64_t delta;

    explicit MsPackedChain(const MSADPCM_ChannelState &ch)
        : samples((static_cast<uint64_t>(int64_t{ch.sample2}) << 32) + static_cast<uint64_t>(int64_t{ch.sample1})),
          coefs((static_cast<uint64_t>(int64_t{ch.coef1}) << 32) + static_cast<uint64_t>(int64_t{ch.coef2})),
          delta(ch.delta) {}
    // sample2 is the sample written before the last one.
    void to(MSADPCM_ChannelState &ch, int16_t sample2) const {
        ch.sample1 = static_cast<int16_t>(samples);
        ch.sample2 = sample2;
        ch.delta = static_cast<uint16_t>(delta);
    }
};

ADPCMDEC_STEP inline int16_t msPackedStep(MsPackedChain &c, int64_t factors) {
    const uint64_t both = c.delta * static_cast<uint64_t>(factors);
    c.delta = msNextDelta(static_cast<uint32_t>(both));
    auto x = static_cast<int64_t>(c.samples * c.coefs + both + kMsLowHalfBias) >> 40;
    if (ADPCMDEC_RARELY(static_cast<uint64_t>(x + 32768) > 0xFFFFu)) {
        ADPCMDEC_OPAQUE(x);
        x = (x >> 63) ^ 0x7FFF;
    }
    c.samples = (c.samples << 32) + static_cast<uint64_t>(x);
    return static_cast<int16_t>(x);
}

// ---- The stereo run in x86-64 assembly ----
//
// Two chains side by side are bound by the work of a step, not by their
// chains, and compilers spill their state to the stack and reload it in
// the loop. This loop keeps every value in a register and each step at 15
// instructions a channel:
// - coef1 alone fills the upper half of its multiplier (coef1 * 2^32), so
//   that sample1's product has a zero lower half, as sample2 * coef2 * 2^32
//   has; the lower half of the sum is then delta * adapt alone (below
//   2^26), nothing borrows from bit 32 and no bias is needed.
// - The delta's floor compares the product itself and moves 4096 into it
//   before the shift (max(p, 4096) >> 8 == max(p >> 8, 16)); the compare
//   comes before the add that uses the product, which sets no flags (lea).
// - A sample beyond 16 bits or a product of 2^24 or more (whose delta needs
//   the cut to 16 bits) takes one branch for both channels, out of line,
//   whose fixing leaves a value that needs none as it is.
// - Two data bytes a pass, the product of sample2 alternating between two
//   registers, so that nothing is copied back; a run of an odd length
//   starts with the second half.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define ADPCMDEC_MS_STEREO_ASM 1

inline constexpr uint32_t kMsFloorProduct = 4096;  // 16 << 8

// n (at least 1) data bytes of a stereo block whose pairs fold.
inline void msStereoAsmRun(MSADPCM_ChannelState &leftRecord, MSADPCM_ChannelState &rightRecord, const uint8_t *in,
                           uint32_t n, int16_t *out) {
    const int16_t leftBefore = leftRecord.sample1, rightBefore = rightRecord.sample1;
    auto high = [](int16_t coef) { return static_cast<uint64_t>(int64_t{coef}) << 32; };
    const uint64_t c1L = high(leftRecord.coef1), c2L = high(leftRecord.coef2);
    const uint64_t c1R = high(rightRecord.coef1), c2R = high(rightRecord.coef2);
    uint64_t sL = static_cast<uint64_t>(int64_t{leftRecord.sample1});
    uint64_t sR = static_cast<uint64_t>(int64_t{rightRecord.sample1});
    // sample2 * coef2 * 2^32: in pL/pR before the first half of a pass, in
    // qL/qR before the second.
    uint64_t pL = static_cast<uint64_t>(int64_t{leftRecord.sample2}) * c2L;
    uint64_t pR = static_cast<uint64_t>(int64_t{rightRecord.sample2}) * c2R;
    uint64_t qL = pL, qR = pR;
    uint64_t dL = leftRecord.delta, dR = rightRecord.delta;
    const uint8_t *const inEnd = in + n;
    int16_t *const outEnd = out + 2 * std::size_t{n};
    const uint32_t odd = n & 1u;
    auto i = -static_cast<int64_t>(n + odd);  // byte i (first half) and i + 1 (second) of a pass, from inEnd
    uint64_t byte;
    // One half of a pass: byte B (a displacement from inEnd + i), the
    // product of sample2 in P, scratch in Q (which then holds the next
    // step's product); FIX is the out-of-line fixing.
    // clang-format off
#define ADPCMDEC_MS_STEREO_HALF(B, P, Q, FIX)                                   \
    "movzbl " B "(%[inEnd],%[i]), %k[byte]\n\t"                                 \
    "movq %[sL], %[" Q "L]\n\t"                                                 \
    "movq %[sR], %[" Q "R]\n\t"                                                 \
    "imulq %[c1L], %[sL]\n\t"                                                   \
    "imulq %[c1R], %[sR]\n\t"                                                   \
    "imulq (%[factors],%[byte],8), %[dL]\n\t"                                   \
    "imulq 2048(%[factors],%[byte],8), %[dR]\n\t"                               \
    "cmpl $4096, %k[dL]\n\t"                                                    \
    "leaq (%[dL],%[" P "L]), %[" P "L]\n\t"                                     \
    "cmovbl %[floor], %k[dL]\n\t"                                               \
    "cmpl $4096, %k[dR]\n\t"                                                    \
    "leaq (%[dR],%[" P "R]), %[" P "R]\n\t"                                     \
    "cmovbl %[floor], %k[dR]\n\t"                                               \
    "addq %[" P "L], %[sL]\n\t"                                                 \
    "addq %[" P "R], %[sR]\n\t"                                                 \
    "shrl $8, %k[dL]\n\t"                                                       \
    "shrl $8, %k[dR]\n\t"                                                       \
    "sarq $40, %[sL]\n\t"                                                       \
    "sarq $40, %[sR]\n\t"                                                       \
    "imulq %[c2L], %[" Q "L]\n\t"                                               \
    "imulq %[c2R], %[" Q "R]\n\t"                                               \
    "leaq 0x8000(%[sL]), %[" P "L]\n\t"                                         \
    "leaq 0x8000(%[sR]), %[" P "R]\n\t"                                         \
    "orq %[dL], %[" P "L]\n\t"                                                  \
    "orq %[dR], %[" P "R]\n\t"                                                  \
    "orq %[" P "L], %[" P "R]\n\t"                                              \
    "cmpq $0xFFFF, %[" P "R]\n\t"                                               \
    "ja " FIX "f\n"
    // The fixing of channel C, with scratch in S: cut the delta to 16 bits,
    // and saturate a sample beyond them.
#define ADPCMDEC_MS_STEREO_FIX(C, S, DONE)                                      \
    "movzwl %w[d" C "], %k[d" C "]\n\t"                                         \
    "leaq 0x8000(%[s" C "]), %[" S C "]\n\t"                                    \
    "cmpq $0xFFFF, %[" S C "]\n\t"                                              \
    "jbe " DONE "f\n\t"                                                         \
    "sarq $63, %[s" C "]\n\t"                                                   \
    "xorq $0x7FFF, %[s" C "]\n"                                                 \
    DONE ":\n\t"
    __asm__ volatile(
        "testl $1, %[odd]\n\t"
        "jnz 6f\n"
        "1:\n\t"
        ADPCMDEC_MS_STEREO_HALF("", "p", "q", "3")
        "2:\n\t"
        "movw %w[sL], (%[outEnd],%[i],4)\n\t"
        "movw %w[sR], 2(%[outEnd],%[i],4)\n"
        "6:\n\t"
        ADPCMDEC_MS_STEREO_HALF("1", "q", "p", "4")
        "5:\n\t"
        "movw %w[sL], 4(%[outEnd],%[i],4)\n\t"
        "movw %w[sR], 6(%[outEnd],%[i],4)\n\t"
        "addq $2, %[i]\n\t"
        "jnz 1b\n\t"
        "jmp 9f\n"
        "3:\n\t"
        ADPCMDEC_MS_STEREO_FIX("L", "p", "7")
        ADPCMDEC_MS_STEREO_FIX("R", "p", "8")
        "jmp 2b\n"
        "4:\n\t"
        ADPCMDEC_MS_STEREO_FIX("L", "q", "7")
        ADPCMDEC_MS_STEREO_FIX("R", "q", "8")
        "jmp 5b\n"
        "9:\n"
        : [sL] "+r"(sL), [sR] "+r"(sR), [pL] "+r"(pL), [pR] "+r"(pR), [qL] "+r"(qL), [qR] "+r"(qR),
          [dL] "+r"(dL), [dR] "+r"(dR), [i] "+r"(i), [byte] "=&r"(byte)
        : [inEnd] "r"(inEnd), [outEnd] "r"(outEnd), [factors] "r"(kMsByteFactors.data()),
          [floor] "m"(kMsFloorProduct), [odd] "m"(odd),
          [c1L] "m"(c1L), [c2L] "m"(c2L), [c1R] "m"(c1R), [c2R] "m"(c2R)
        : "cc", "memory");
#undef ADPCMDEC_MS_STEREO_HALF
#undef ADPCMDEC_MS_STEREO_FIX
    // clang-format on
    // Before the last step each channel's sample1 is the one written a
    // byte before, or the record's in a run of one byte.
    leftRecord.sample1 = static_cast<int16_t>(sL);
    leftRecord.sample2 = n > 1 ? outEnd[-4] : leftBefore;
    leftRecord.delta = static_cast<uint16_t>(dL);
    rightRecord.sample1 = static_cast<int16_t>(sR);
    rightRecord.sample2 = n > 1 ? outEnd[-3] : rightBefore;
    rightRecord.delta = static_cast<uint16_t>(dR);
}
#else
#define ADPCMDEC_MS_STEREO_ASM 0
#endif

// ---- The 32-bit step ----

// e * delta * 256 and the delta that follows the code (as msNextDelta).
struct MsDeltaStep {
    int32_t scaledStep;
    uint32_t nextDelta;
};

ADPCMDEC_STEP inline MsDeltaStep msDeltaStep(uint32_t delta, unsigned code) {
    const MsCodeStep &c = kMsCodeSteps[code];
    const uint32_t product = delta * c.adapt;
    const auto scaledStep =
        static_cast<int32_t>(static_cast<uint32_t>(c.signedCode * static_cast<int32_t>(delta)) << 8);
    const uint32_t cut = static_cast<uint16_t>(product >> 8);
    return {scaledStep, ADPCMDEC_UNPREDICTABLE(product >= 4096u) ? cut : 16u};
}

// The saturated value of an unsaturated sample x.
ADPCMDEC_STEP inline bool fitsInt16(int32_t x) { return static_cast<uint32_t>(x) + 32768u <= 0xFFFFu; }
ADPCMDEC_STEP inline int32_t saturatedOutside(int32_t x) { return (x >> 31) ^ 0x7FFF; }

// One channel's state as the 32-bit folded step keeps it.
struct MsChain {
    int32_t sample1, sample2, coef1, coef2;
    uint32_t delta;

    explicit MsChain(const MSADPCM_ChannelState &ch)
        : sample1(ch.sample1), sample2(ch.sample2), coef1(ch.coef1), coef2(ch.coef2), delta(ch.delta) {}
    void to(MSADPCM_ChannelState &ch) const {
        ch.sample1 = static_cast<int16_t>(sample1);
        ch.sample2 = static_cast<int16_t>(sample2);
        ch.delta = static_cast<uint16_t>(delta);
    }
};

// The 32-bit folded step of a stereo channel: returns the new sample.
ADPCMDEC_STEP inline int32_t msFoldedStep(MsChain &c, unsigned code) {
    const MsDeltaStep d = msDeltaStep(c.delta, code);
    const uint32_t sum = static_cast<uint32_t>(c.sample1 * c.coef1) +
                         (static_cast<uint32_t>(c.sample2 * c.coef2) + static_cast<uint32_t>(d.scaledStep));
    const int32_t x = static_cast<int32_t>(sum) >> 8;
    const int32_t s = ADPCMDEC_UNPREDICTABLE(fitsInt16(x)) ? x : saturatedOutside(x);
    c.delta = d.nextDelta;
    c.sample2 = c.sample1;
    c.sample1 = s;
    return s;
}

// The 32-bit mono step's one chain, with the next prediction's sample
// multiplied before it is saturated (above).
inline void msMonoFolded(MSADPCM_ChannelState &record, const uint8_t *in, uint32_t n, int16_t *out) {
    const MsChain start(record);
    const int32_t c1 = start.coef1, c2 = start.coef2;
    // sat(x) * coef1 for the x beyond either end.
    const int32_t highProduct = 32767 * c1, lowMinusHigh = -32768 * c1 - highProduct;
    int32_t s1c1 = start.sample1 * c1;  // the next step's sample1 * coef1
    int32_t s2 = start.sample2, s1 = start.sample1;
    uint32_t delta = start.delta;
    auto step = [&](unsigned code) {
        const MsDeltaStep d = msDeltaStep(delta, code);
        delta = d.nextDelta;
        const uint32_t sum =
            static_cast<uint32_t>(s1c1) + (static_cast<uint32_t>(s2 * c2) + static_cast<uint32_t>(d.scaledStep));
        const int32_t x = static_cast<int32_t>(sum) >> 8;
        const bool fits = fitsInt16(x);
        const auto product = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(c1));
        const int32_t outside = highProduct + ((x >> 31) & lowMinusHigh);
        s1c1 = ADPCMDEC_UNPREDICTABLE(fits) ? product : outside;
        s2 = s1;
        s1 = ADPCMDEC_UNPREDICTABLE(fits) ? x : saturatedOutside(x);
        return static_cast<int16_t>(s1);
    };
    for (const uint8_t *end = in + n; in != end; ++in, out += 2) {
        const unsigned byte = *in;
        out[0] = step(byte >> 4);
        out[1] = step(byte & 15u);
    }
    record.sample1 = static_cast<int16_t>(s1);
    record.sample2 = static_cast<int16_t>(s2);
    record.delta = static_cast<uint16_t>(delta);
}

// ---- The runs ----

// n data bytes of a mono block, two samples each, high nibble first.
inline void msMonoInOrder(MSADPCM_ChannelState &record, const uint8_t *in, uint32_t n, int16_t *out) {
    if (!msStepFolds(record)) {
        MSADPCM_ChannelState ch = record;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(ch, byte >> 4);
            out[2 * i + 1] = MSADPCM_DecodeNibble(ch, byte & 15u);
        }
        record = ch;
        return;
    }
    if constexpr (!kMsWideSteps) {
        msMonoFolded(record, in, n, out);
    } else if (n != 0) {
        MsWideChain c(record);
        for (const uint8_t *end = in + n; in != end; ++in, out += 2) {
            const unsigned byte = *in;
            out[0] = msWideStep(c, kMsByteFactors[byte]);
            out[1] = msWideStep(c, kMsByteFactors[256 + byte]);
        }
        c.to(record, out[-2]);
    }
}

// n data bytes of each of two mono blocks, their chains side by side as a
// stereo block's two channels are: what two blocks that no lane group takes
// decode with. 32-bit registers do not hold both chains, so there the
// blocks decode one after the other.
inline void msMonoPairInOrder(MSADPCM_ChannelState &firstRecord, MSADPCM_ChannelState &secondRecord,
                              const uint8_t *first, const uint8_t *second, uint32_t n, int16_t *firstOut,
                              int16_t *secondOut) {
    if (!kMsWideSteps || n == 0 || !msStepFolds(firstRecord) || !msStepFolds(secondRecord)) {
        msMonoInOrder(firstRecord, first, n, firstOut);
        msMonoInOrder(secondRecord, second, n, secondOut);
        return;
    }
    MsPackedChain a(firstRecord), b(secondRecord);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned x = first[i], y = second[i];
        firstOut[2 * i] = msPackedStep(a, kMsByteFactors[x]);
        secondOut[2 * i] = msPackedStep(b, kMsByteFactors[y]);
        firstOut[2 * i + 1] = msPackedStep(a, kMsByteFactors[256 + x]);
        secondOut[2 * i + 1] = msPackedStep(b, kMsByteFactors[256 + y]);
    }
    a.to(firstRecord, firstOut[2 * n - 2]);
    b.to(secondRecord, secondOut[2 * n - 2]);
}

// n data bytes of a stereo block, a left (high nibble) and a right sample
// each: both channels in one step.
inline void msStereoInOrder(MSADPCM_ChannelState &leftRecord, MSADPCM_ChannelState &rightRecord, const uint8_t *in,
                            uint32_t n, int16_t *out) {
    if (!msStepFolds(leftRecord) || !msStepFolds(rightRecord)) {
        MSADPCM_ChannelState left = leftRecord, right = rightRecord;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(left, byte >> 4);
            out[2 * i + 1] = MSADPCM_DecodeNibble(right, byte & 15u);
        }
        leftRecord = left;
        rightRecord = right;
        return;
    }
#if ADPCMDEC_MS_STEREO_ASM
    if (n != 0) msStereoAsmRun(leftRecord, rightRecord, in, n, out);
#else
    if constexpr (kMsWideSteps) {
        if (n == 0) return;
        // Before the last step each channel's sample1 is the one written a
        // byte before, or the record's in a run of one byte.
        const int16_t leftBefore = leftRecord.sample1, rightBefore = rightRecord.sample1;
        MsPackedChain left(leftRecord), right(rightRecord);
        for (const uint8_t *end = in + n; in != end; ++in, out += 2) {
            const unsigned byte = *in;
            out[0] = msPackedStep(left, kMsByteFactors[byte]);
            out[1] = msPackedStep(right, kMsByteFactors[256 + byte]);
        }
        left.to(leftRecord, n > 1 ? out[-4] : leftBefore);
        right.to(rightRecord, n > 1 ? out[-3] : rightBefore);
    } else {
        MsChain left(leftRecord), right(rightRecord);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned byte = in[i];
            out[2 * i] = static_cast<int16_t>(msFoldedStep(left, byte >> 4));
            out[2 * i + 1] = static_cast<int16_t>(msFoldedStep(right, byte & 15u));
        }
        left.to(leftRecord);
        right.to(rightRecord);
    }
#endif
}

}  // namespace adpcmdec_vorn

namespace adpcmdec_vorn {

// What the lanes of both layouts decode from and to: a 32-bit code word a
// pass, from the end of the header.
struct MsLanes {
    using Channel = MSADPCM_ChannelState;
    static constexpr auto records = &ADPCM_DecState::ms;
    static constexpr uint32_t wordBytes = 4;
};

// Two int16 in one 32-bit lane, `low` in bits 0-15 and `high` in bits 16-31.
constexpr int32_t pairLane(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// The lanes' channel records as int32 arrays, for vector loads and stores:
// sample1 in the low and sample2 in the high half of one lane (so that a
// 16-bit multiply-add forms the prediction sum, with the same 32-bit wrap as
// the scalar step), the coefficients likewise, and delta.
template <unsigned kLanes>
struct MsLaneValues {
    int32_t samples[kLanes];
    int32_t coefs[kLanes];
    int32_t delta[kLanes];

    static MsLaneValues of(const MSADPCM_ChannelState *ch) {
        MsLaneValues v;
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            v.samples[lane] = pairLane(ch[lane].sample1, ch[lane].sample2);
            v.coefs[lane] = pairLane(ch[lane].coef1, ch[lane].coef2);
            v.delta[lane] = ch[lane].delta;
        }
        return v;
    }
    // Back into the records; the coefficients do not change within a block.
    void to(MSADPCM_ChannelState *ch) const {
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            ch[lane].sample1 = static_cast<int16_t>(static_cast<uint32_t>(samples[lane]) & 0xFFFFu);
            ch[lane].sample2 = static_cast<int16_t>(static_cast<uint32_t>(samples[lane]) >> 16);
            ch[lane].delta = static_cast<uint16_t>(delta[lane]);
        }
    }
};

struct MsMonoLayout : LayoutFraming<Format::msAdpcm, 1> {
    static_assert(headerSize == 7 && headerSamples == 2 && unitSize == 1 && unitSamples == 2, "as the steps read");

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
        msMonoInOrder(st.ms[0], in, n, out);
    }

    // Two whole blocks in order, their chains side by side; the channel
    // record ends as the second block leaves it.
    static void twoBlocks(ADPCM_DecState &st, const uint8_t *in, uint32_t blockAlign, int16_t *out) {
        const uint32_t n = blockAlign - headerSize;
        int16_t *const second = out + headerSamples + n * unitSamples;
        header(st, in, st.stage);
        writeStagedHeader<MsMonoLayout>(st, out);
        MSADPCM_ChannelState first = st.ms[0];
        header(st, in + blockAlign, st.stage);
        writeStagedHeader<MsMonoLayout>(st, second);
        msMonoPairInOrder(first, st.ms[0], in + headerSize, in + blockAlign + headerSize, n, out + headerSamples,
                          second + headerSamples);
    }

    // Whole blocks in lanes: one block a lane, four bytes (eight codes) a pass.
    struct Lanes : MsLanes {
        static constexpr unsigned channels = 1;
        static constexpr uint32_t wordStart(unsigned) { return headerSize; }
    };
};

struct MsStereoLayout : LayoutFraming<Format::msAdpcm, 2> {
    static_assert(headerSize == 14 && headerSamples == 4 && unitSize == 1 && unitSamples == 2, "as the steps read");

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
        msStereoInOrder(st.ms[0], st.ms[1], in, n, out);
    }

    // Whole blocks in lanes: a lane a channel, both reading the same four
    // bytes (the left codes in the high nibbles, the right ones in the low)
    // a pass.
    struct Lanes : MsLanes {
        static constexpr unsigned channels = 2;
        static constexpr uint32_t wordStart(unsigned) { return headerSize; }
    };
};

}  // namespace adpcmdec_vorn

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct MsRegisters {
    Vec::Reg samples, coefs, delta, last;
};

// MSADPCM_DecodeNibble in every lane for the code at bit `shift`; returns
// the new samples packed as in `last`.
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStep(MsRegisters &v, Vec::Reg words) {
    // The code as 0..15 and as -8..7; each width uses one or both.
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    // The shift rounds toward minus infinity, as the scalar step does.
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    // Saturating to int16 by packing, and interleaving with the previous
    // sample, gives the next (sample1, sample2) lanes: one instruction
    // shorter on the serial path than a 32-bit clamp and a blend.
    const Vec::Reg sample = Vec::packSaturated(Vec::add(prediction, Vec::mul(code, v.delta)), v.last);
    v.samples = Vec::unpackLow16(sample, v.last);
    v.last = sample;
    // The floor of 16 comes before the cut to 16 bits.
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    const Vec::Reg next = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    v.delta = Vec::bitAnd(next, Vec::set1(0xFFFF));
    return sample;
}

// Word 0 of each lane from `low`, word 1 from `high`. (The widths' own
// forms are called with arguments of the template's type, so that a build
// that has only 128-bit registers, WebAssembly, never looks the others up.)
template <class Reg>
ADPCMDEC_LANE_FN Reg msJoinWords(Reg low, Reg high) {
    if constexpr (sizeof(Reg) == 64)
        return _mm512_mask_blend_epi16(0xAAAAAAAAu, low, high);
    else if constexpr (sizeof(Reg) == 32)
        return _mm256_blend_epi16(low, high, 0xAA);
    else
        return _mm_blend_epi16(low, high, 0xAA);
}

// Whether any lane has a bit above bit 15 set.
template <class Reg>
ADPCMDEC_LANE_FN bool msAnyBeyond16Bits(Reg r) {
    const Reg high = Vec::set1(static_cast<int32_t>(0xFFFF0000u));
    if constexpr (sizeof(Reg) == 64)
        return _mm512_test_epi32_mask(r, high) != 0;
    else if constexpr (sizeof(Reg) == 32)
        return !_mm256_testz_si256(r, high);
    else
        return !_mm_testz_si128(r, high);
}

// The step as msStep, with neither the saturation nor the cut of the delta
// on the serial path: a sample within 16 bits needs no saturating, and a
// delta below 65536 no cut, so the new sample joins the old sample1 by a
// blend of words, and the delta chain ends at the floor. `beyond` collects
// in bits 16-31 whether any lane's sample or delta needed either; a caller
// that finds one decodes the word again from its start with msStep. Both
// chains are two vector operations shorter (on Zen 5, where a simple one
// takes two cycles, four cycles).
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStepWithin16Bits(MsRegisters &v, Vec::Reg words, Vec::Reg &beyond) {
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    const Vec::Reg sample = Vec::add(prediction, Vec::mul(code, v.delta));
    v.samples = msJoinWords(sample, Vec::shiftLeft<16>(v.samples));
    v.last = Vec::packSaturated(sample, sample);
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    v.delta = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    beyond = Vec::bitOr(beyond, Vec::bitOr(Vec::add(sample, Vec::set1(0x8000)), v.delta));
    return v.last;
}

// What both layouts share: the lanes' registers.
template <class Layout>
struct MsKernelBase : LaneKernel<Layout> {
    using State = MsRegisters;
    using LaneKernel<Layout>::kLanes;

    ADPCMDEC_LANE_FN static MsRegisters load(const MSADPCM_ChannelState *ch) {
        const auto v = MsLaneValues<kLanes>::of(ch);
        const Vec::Reg pairs = Vec::loadInts(v.samples);
        const Vec::Reg sample1 = Vec::shiftRightSigned<16>(Vec::shiftLeft<16>(pairs));
        return {pairs, Vec::loadInts(v.coefs), Vec::loadInts(v.delta), Vec::packSaturated(sample1, sample1)};
    }

    ADPCMDEC_LANE_FN static void store(const MsRegisters &r, MSADPCM_ChannelState *ch) {
        MsLaneValues<kLanes> v;
        Vec::storeInts(v.samples, r.samples);
        Vec::storeInts(v.delta, r.delta);
        v.to(ch);
    }
};

template <class Layout>
struct MsKernel;

template <>
struct MsKernel<MsMonoLayout> : MsKernelBase<MsMonoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg word, int16_t *const *out) {
        // High nibble of each byte first; the steps in order (a braced list
        // is evaluated left to right).
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[8] = {msStepWithin16Bits<4>(v, word, beyond),  msStepWithin16Bits<0>(v, word, beyond),
                         msStepWithin16Bits<12>(v, word, beyond), msStepWithin16Bits<8>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<16>(v, word, beyond),
                         msStepWithin16Bits<28>(v, word, beyond), msStepWithin16Bits<24>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[8] = {msStep<4>(v, word),  msStep<0>(v, word),  msStep<12>(v, word), msStep<8>(v, word),
                                   msStep<20>(v, word), msStep<16>(v, word), msStep<28>(v, word), msStep<24>(v, word)};
            for (unsigned k = 0; k < 8; ++k) s[k] = e[k];
        }
        storeMonoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), joinSteps(s[4], s[5]), joinSteps(s[6], s[7]), out);
    }
};

template <>
struct MsKernel<MsStereoLayout> : MsKernelBase<MsStereoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg loaded, int16_t *const *out) {
        // Both lanes of a block read the same bytes; in the right lanes the
        // right code (bits 0-3 of each byte) moves up to where the left one
        // sits (bits 4-7).
        const Vec::Reg word = Vec::oddLanesUp4(loaded);
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[4] = {msStepWithin16Bits<4>(v, word, beyond), msStepWithin16Bits<12>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<28>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[4] = {msStep<4>(v, word), msStep<12>(v, word), msStep<20>(v, word), msStep<28>(v, word)};
            for (unsigned k = 0; k < 4; ++k) s[k] = e[k];
        }
        storeStereoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), out);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::ADPCMDEC_X86_TARGET, Ms,
                  ADPCMDEC_X86_TARGET::LaneDriver<ADPCMDEC_X86_TARGET::MsKernel<Layout>>);

}  // namespace adpcmdec_vorn
#endif
// and the end of the names.
// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// ---- src/imaadpcm/dvi_blocks_avx512.cpp ----
// IMA ADPCM in thirty-two AVX-512 16-bit lanes, one channel of one block
// each (engine/lane_groups.h): a mono group is 32 blocks, a stereo group 16,
// left channels in the even lanes and right ones in the odd lanes.
//
// Everything a lane carries fits 16 bits, and so do the tables: the 89 steps
// fit three registers and the index adjustments one, so that a step looks
// its table entries up with vpermw and vpermt2w, without leaving the vector
// unit (the x86 lanes of the narrower rows look the difference up by scalar
// loads, which bounds them).
//
// The lanes keep their channel state in forms whose 16-bit saturating
// arithmetic is the step's clamping:
// - the index clamped and biased by kIndexBias, so that a signed saturating
//   add of the adjustment stops at 88 and a maximum keeps it from going
//   below 0; the record's unclamped index is put back together when the
//   lanes' state is stored;
// - the sample plus 32768, unsigned, so that adding the difference's
//   magnitude (up to 61436, more than a signed 16-bit value holds) with
//   unsigned saturation stops at 32767, and subtracting it at -32768.
//
// Each pass over a group reads four code words (sixteen bytes of codes) of
// every lane, transposed so that one register holds the next four codes of
// all lanes, and writes the samples back transposed to each block.
#include <array>
#include <cstdint>

// ---- src/imaadpcm/dvi_layouts.h ----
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
// One IMA/DVI ADPCM code to one sample.

#include <cstddef>
#include <cstdint>

// ---- src/imaadpcm/dvi_diff_table.h ----
// The signed difference that an IMA/DVI ADPCM code adds to the last sample,
// for each clamped step index and 4-bit code, entry 16 * index + code: built
// at compile time by the published shift-and-add form, so that decoding
// needs one load in place of the shifts and adds.

#include <array>
#include <cstddef>
#include <cstdint>

// ---- src/imaadpcm/dvi_tables.h ----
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
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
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

namespace adpcmdec_vorn {

constexpr int32_t dviDifference(int32_t step, unsigned code) {
    // Each term is truncated on its own; the sum is not (2m + 1) * step / 8.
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

// Reference points of the published algorithm: at step 7, code 7 adds 11;
// at step 32767, code 7 adds 61436 (which the sum then saturates).
static_assert(DviADPCM_DiffTable[7] == 11 && DviADPCM_DiffTable[15] == -11 && DviADPCM_DiffTable[8] == 0);
static_assert(DviADPCM_DiffTable[16 * 88 + 7] == 61436);

}  // namespace adpcmdec_vorn

namespace adpcmdec_vorn {

inline int32_t clampDviIndex(int32_t index) {
    if (index < 0) return 0;
    if (index > kDviMaxIndex) return kDviMaxIndex;
    return index;
}

// The difference a code adds at a (clamped) step index: from
// DviADPCM_DiffTable (the step's shift-and-add terms, summed at compile
// time), one load on the serial path. The compact build sums the terms
// here, as the table was built, and links no table. Every IMA step of the
// engine takes its difference from here.
ADPCMDEC_STEP inline int32_t dviDifferenceAt(int32_t clampedIndex, unsigned code) {
#if ADPCMDEC_COMPACT
    return dviDifference(DviADPCM_StepTable[static_cast<std::size_t>(clampedIndex)], code);
#else
    return DviADPCM_DiffTable[static_cast<std::size_t>(16 * clampedIndex) + code];
#endif
}

// The same by the table row, kDviRowScale times the clamped index: the row
// of DviADPCM_DiffTable, or in the compact build the index itself.
inline constexpr std::ptrdiff_t kDviRowScale = ADPCMDEC_COMPACT ? 1 : 16;
ADPCMDEC_STEP inline int32_t dviDifferenceInRow(std::ptrdiff_t row, unsigned code) {
#if ADPCMDEC_COMPACT
    return dviDifference(DviADPCM_StepTable[static_cast<std::size_t>(row)], code);
#else
    return DviADPCM_DiffTable[static_cast<std::size_t>(row) + code];
#endif
}

ADPCMDEC_STEP inline int16_t DviADPCM_DecodeNibble(DviADPCM_ChannelState &ch, unsigned code) {
    const int32_t i = clampDviIndex(ch.index);
    const int16_t sample = saturateToInt16(ch.sample + dviDifferenceAt(i, code));
    ch.sample = sample;
    ch.index = i + DviADPCM_IndexTable[code];  // stored unclamped
    return sample;
}

}  // namespace adpcmdec_vorn
// ---- src/imaadpcm/dvi_in_order.h ----
// IMA ADPCM data of one block in order, with the channel state in
// registers: what decodes a call that holds no whole block, the rest of a
// block around whole ones, and what the lanes leave of each block.
//
// The step's serial chain runs through the step index: clamp it, add the
// code's adjustment. Here the index is kept clamped, so that the chain is
// the add and the clamp of its result, and the difference the code adds is
// looked up beside it. Both ends of the clamp are one unsigned compare and
// one conditional move, the bound it moves in (0 below, 88 above) taken
// from the sign beside the compare: four cycles a step where a compare and
// a move per end took five (1.35 to 1.4 times the speed on ffmpeg's
// streams, AMD Zen 5). ARM's conditional instructions make the bound
// itself conditional there, two instructions more a sample than a move
// per end (counted under qemu), so other processors keep that form. The
// samples are those of DviADPCM_DecodeNibble
// (dvi_decode_nibble.h): clamping the stored index at its next use and
// clamping it at once select the same steps.
//
// The index is kept times 16, pointer-sized: the row of DviADPCM_DiffTable,
// to which the code adds its column with no shift or widening on the way;
// with the output written through an advancing pointer, mono decoding runs
// 1.13 to 1.24 times and stereo 1.35 to 1.37 times as fast as with the
// index itself (AMD Zen 5). The compact build, which looks up steps rather
// than differences, keeps the index itself. Two whole mono blocks decode
// side by side, two chains in one loop (1.11 to 1.15 times one block after
// the other).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>


namespace adpcmdec_vorn {

// The index adjustment by code, times kDviRowScale: the step keeps the
// index times 16, the row of DviADPCM_DiffTable, so that the row plus the
// code is the difference's entry with no shift or widening on the way (the
// compact build, which has no such table, keeps the index itself).
inline constexpr std::array<std::ptrdiff_t, 16> kDviRowAdjustments = [] {
    std::array<std::ptrdiff_t, 16> t{};
    for (std::size_t c = 0; c < 16; ++c) t[c] = kDviRowScale * std::ptrdiff_t{DviADPCM_IndexTable[c]};
    return t;
}();

// One channel's state as the in-order steps keep it.
struct DviChain {
    std::ptrdiff_t row;   // kDviRowScale times the index within 0..88
    std::ptrdiff_t next;  // the same of the index as the record stores it: the last row plus its adjustment
    int32_t sample;

    explicit DviChain(const DviADPCM_ChannelState &ch)
        : row(kDviRowScale * std::ptrdiff_t{ch.index < 0              ? 0
                                            : ch.index > kDviMaxIndex ? kDviMaxIndex
                                                                      : ch.index}),
          next(kDviRowScale * std::ptrdiff_t{ch.index}),
          sample(ch.sample) {}
    void to(DviADPCM_ChannelState &ch) const { ch = {static_cast<int32_t>(next / kDviRowScale), sample}; }

    ADPCMDEC_STEP int16_t step(std::size_t code) {
        constexpr std::ptrdiff_t kTop = kDviRowScale * kDviMaxIndex;
        const int32_t difference = dviDifferenceInRow(row, static_cast<unsigned>(code));
#if ADPCMDEC_COMPACT
        next = row + DviADPCM_IndexTable[code];  // no second table
#else
        next = row + kDviRowAdjustments[code];
#endif
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
        const std::ptrdiff_t bound = ~(next >> (8 * sizeof next - 1)) & kTop;
        row = ADPCMDEC_UNPREDICTABLE(static_cast<std::size_t>(next) > std::size_t{kTop}) ? bound : next;
#else
        row = ADPCMDEC_UNPREDICTABLE(next < 0) ? 0 : next;
        if (ADPCMDEC_RARELY(row > kTop)) row = kTop;
#endif
        sample = saturateToInt16(sample + difference);
        return static_cast<int16_t>(sample);
    }
};

// n data bytes of a mono block, two samples each, low nibble first.
inline void dviMonoInOrder(DviADPCM_ChannelState &record, const uint8_t *in, uint32_t n, int16_t *out) {
    DviChain c(record);
    for (const uint8_t *const end = in + n; in != end; ++in, out += 2) {
        const uint8_t byte = *in;
        out[0] = c.step(byte & 15u);
        out[1] = c.step(byte >> 4u);
    }
    c.to(record);
}

// n data bytes of each of two mono blocks, their chains side by side.
inline void dviMonoPairInOrder(DviADPCM_ChannelState &firstRecord, DviADPCM_ChannelState &secondRecord,
                               const uint8_t *first, const uint8_t *second, uint32_t n, int16_t *firstOut,
                               int16_t *secondOut) {
    DviChain a(firstRecord), b(secondRecord);
    for (uint32_t i = 0; i < n; ++i, firstOut += 2, secondOut += 2) {
        const uint8_t x = first[i], y = second[i];
        firstOut[0] = a.step(x & 15u);
        secondOut[0] = b.step(y & 15u);
        firstOut[1] = a.step(x >> 4u);
        secondOut[1] = b.step(y >> 4u);
    }
    a.to(firstRecord);
    b.to(secondRecord);
}

// n stereo units (four bytes of left codes, then four of right, low nibble
// first), sixteen interleaved samples each: both channels in one step.
inline void dviStereoInOrder(DviADPCM_ChannelState &leftRecord, DviADPCM_ChannelState &rightRecord, const uint8_t *in,
                             uint32_t n, int16_t *out) {
    DviChain left(leftRecord), right(rightRecord);
    for (uint32_t u = 0; u < n; ++u, in += 8, out += 16) {
        // The unit read whole before its samples are written: decoding in
        // place, they overwrite the unit's own last bytes.
        uint8_t unit[8];
        std::memcpy(unit, in, sizeof unit);
        ADPCMDEC_UNROLL_UNIT
        for (unsigned b = 0; b < 4; ++b) {
            const uint8_t l = unit[b], r = unit[4 + b];
            out[4 * b] = left.step(l & 15u);
            out[4 * b + 1] = right.step(r & 15u);
            out[4 * b + 2] = left.step(l >> 4u);
            out[4 * b + 3] = right.step(r >> 4u);
        }
    }
    left.to(leftRecord);
    right.to(rightRecord);
}

}  // namespace adpcmdec_vorn

namespace adpcmdec_vorn {

inline int16_t dviStartChannel(DviADPCM_ChannelState &ch, const uint8_t *in) {
    const int16_t first = readS16le(in);
    ch.sample = first;
    ch.index = in[2];  // kept as is; an index above 88 acts as 88 at use
    return first;
}

// What the lanes of both layouts decode from and to.
struct DviLanes {
    using Channel = DviADPCM_ChannelState;
    static constexpr auto records = &ADPCM_DecState::dvi;
};

// The lanes' channel records as int32 arrays, for vector loads and stores.
template <unsigned kLanes>
struct DviLaneValues {
    int32_t index[kLanes];  // as stored: unclamped
    int32_t sample[kLanes];

    static DviLaneValues of(const DviADPCM_ChannelState *ch) {
        DviLaneValues v;
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            v.index[lane] = ch[lane].index;
            v.sample[lane] = ch[lane].sample;
        }
        return v;
    }
    void to(DviADPCM_ChannelState *ch) const {
        for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
    }
};

struct DviMonoLayout : LayoutFraming<Format::imaAdpcm, 1> {
    static_assert(headerSize == 4 && headerSamples == 1 && unitSize == 1 && unitSamples == 2, "as the steps read");

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[0] = dviStartChannel(st.dvi[0], in);
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        DviADPCM_ChannelState &ch = st.dvi[0];
        stage[1] = DviADPCM_DecodeNibble(ch, lowNibble(in[0]));
        stage[0] = DviADPCM_DecodeNibble(ch, highNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        dviMonoInOrder(st.dvi[0], in, n, out);
    }

#if !ADPCMDEC_COMPACT
    // Two whole blocks in order, their chains side by side; the channel
    // record ends as the second block leaves it. (Not in the compact build,
    // which decodes one block after the other in less code.)
    static void twoBlocks(ADPCM_DecState &st, const uint8_t *in, uint32_t blockAlign, int16_t *out) {
        const uint32_t n = blockAlign - headerSize;
        int16_t *const second = out + headerSamples + n * unitSamples;
        header(st, in, st.stage);
        writeStagedHeader<DviMonoLayout>(st, out);
        DviADPCM_ChannelState first = st.dvi[0];
        header(st, in + blockAlign, st.stage);
        writeStagedHeader<DviMonoLayout>(st, second);
        dviMonoPairInOrder(first, st.dvi[0], in + headerSize, in + blockAlign + headerSize, n, out + headerSamples,
                           second + headerSamples);
    }
#endif

    // Whole blocks in lanes: one block a lane, four bytes (eight codes) a pass.
    struct Lanes : DviLanes {
        static constexpr unsigned channels = 1;
        static constexpr uint32_t wordBytes = 4;
        static constexpr uint32_t wordStart(unsigned) { return headerSize; }
    };
};

struct DviStereoLayout : LayoutFraming<Format::imaAdpcm, 2> {
    static_assert(headerSize == 8 && headerSamples == 2 && unitSize == 8 && unitSamples == 16, "as the steps read");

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
        dviStereoInOrder(st.dvi[0], st.dvi[1], in, n, out);
    }

    // Whole blocks in lanes: a lane a channel, one unit (a word of codes for
    // each channel: four bytes of left codes, then four of right) a pass.
    struct Lanes : DviLanes {
        static constexpr unsigned channels = 2;
        static constexpr uint32_t wordBytes = unitSize;
        static constexpr uint32_t wordStart(unsigned channel) { return headerSize + 4 * channel; }
    };

private:
    static void decodeChannel(DviADPCM_ChannelState &ch, const uint8_t *codes, int16_t *slots) {
        ADPCMDEC_UNROLL_UNIT
        for (unsigned b = 0; b < 4; ++b) {
            slots[14 - 4 * b] = DviADPCM_DecodeNibble(ch, lowNibble(codes[b]));
            slots[12 - 4 * b] = DviADPCM_DecodeNibble(ch, highNibble(codes[b]));
        }
    }
};

}  // namespace adpcmdec_vorn
// The kernel in the AVX-512 target's names:
// ---- src/engine/x86/avx512_begin.h ----
// Names the AVX-512 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx512), its register (__m512i)
// and intrinsic prefix (_mm512_), and the target attribute of every function
// with vector instructions (F for the 512-bit registers and opmasks, BW for
// 8- and 16-bit elements, VL for their 128- and 256-bit forms). No include
// guard: each AVX-512 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_AVX512_PATHS
#include <immintrin.h>
#endif

// GCC 12's AVX-512 intrinsics start their unused results from a variable
// initialized with itself, which its -Wuninitialized takes for a fault in
// the code they are inlined into: silenced up to target_end.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif

#define ADPCMDEC_X86_TARGET avx512
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX512_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m512i
#define ADPCMDEC_X86(op) _mm512_##op
#define ADPCMDEC_X86_SI(op) _mm512_##op##_si512

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx512::dvi {

// The clamped index i is held as i + kIndexBias: its top, 88, is the
// largest signed 16-bit value.
inline constexpr int16_t kIndexBias = INT16_MAX - kDviMaxIndex;

// The step table arranged for lookups by the biased index b, whose bit 6
// splits the 89 entries into 25 (b & 31 picks one of a register, vpermw)
// and 64 (b & 63 picks one of two registers, vpermt2w).
struct StepPlanes {
    std::array<int16_t, 32> low;
    std::array<int16_t, 64> high;
    bool complete;  // every entry found its own slot
};

inline constexpr StepPlanes kStepPlanes = [] {
    StepPlanes t{};
    std::array<bool, 96> taken{};
    t.complete = true;
    for (int32_t i = 0; i <= kDviMaxIndex; ++i) {
        const auto b = static_cast<uint32_t>(i + kIndexBias);
        const bool high = (b & 64u) != 0;
        const uint32_t slot = high ? b & 63u : b & 31u;
        bool &used = taken[high ? 32 + slot : slot];
        if (used) t.complete = false;
        used = true;
        (high ? t.high[slot] : t.low[slot]) = DviADPCM_StepTable[static_cast<std::size_t>(i)];
    }
    return t;
}();
static_assert(kStepPlanes.complete, "each clamped index has a slot of its own");

// The index adjustment by code, twice: vpermw reads five bits of the index,
// and above the code's four sit those of the next code.
inline constexpr std::array<int16_t, 32> kAdjustments = [] {
    std::array<int16_t, 32> t{};
    for (unsigned k = 0; k < 32; ++k) t[k] = DviADPCM_IndexTable[k % 16];
    return t;
}();

// The magnitude of a difference, the step's shift-and-add terms summed with
// each term truncated on its own, in a form of few shifts and masks (the
// two vector pipes that take shifts, permutes and masks bound the step on
// AMD Zen 5): with step = 8t + r (r below 8) and the code's magnitude bits
// m (b2 b1 b0),
//   (step >> 3) + b2 step + b1 (step >> 1) + b0 (step >> 2)
//     = t (2m + 1) + b2 r + b1 (r >> 1) + b0 (r >> 2),
// a multiply by the code's odd factor and a remainder looked up by 8m + r
// (checked below for every step of the table).
constexpr int32_t dviMagnitude(int32_t step, unsigned m) {
    return (step >> 3) * static_cast<int32_t>(2 * m + 1) + ((m & 4u) ? step & 7 : 0) +
           ((m & 2u) ? (step & 7) >> 1 : 0) + ((m & 1u) ? (step & 7) >> 2 : 0);
}
static_assert([] {
    for (const int16_t step : DviADPCM_StepTable)
        for (unsigned code = 0; code < 8; ++code)
            if (dviMagnitude(step, code) != dviDifference(step, code)) return false;
    return true;
}());

// The odd factor 2m + 1 by code, twice (as kAdjustments).
inline constexpr std::array<int16_t, 32> kOddFactors = [] {
    std::array<int16_t, 32> t{};
    for (unsigned k = 0; k < 32; ++k) t[k] = static_cast<int16_t>(2 * (k % 8) + 1);
    return t;
}();

// The remainder's terms by 8m + r.
inline constexpr std::array<int16_t, 64> kRemainders = [] {
    std::array<int16_t, 64> t{};
    for (unsigned m = 0; m < 8; ++m)
        for (int32_t r = 0; r < 8; ++r) t[8 * m + static_cast<unsigned>(r)] = static_cast<int16_t>(dviMagnitude(r, m));
    return t;
}();

ADPCMDEC_LANE_FN __m512i loadTable(const int16_t *t) { return _mm512_loadu_si512(t); }

struct Tables {
    __m512i stepLow, stepHigh0, stepHigh1, adjustment, oddFactor, remainder0, remainder1;
};

ADPCMDEC_LANE_FN Tables loadTables() {
    return {loadTable(kStepPlanes.low.data()),       loadTable(kStepPlanes.high.data()),
            loadTable(kStepPlanes.high.data() + 32), loadTable(kAdjustments.data()),
            loadTable(kOddFactors.data()),           loadTable(kRemainders.data()),
            loadTable(kRemainders.data() + 32)};
}

struct Registers {
    __m512i index;   // clamped, plus kIndexBias
    __m512i sample;  // plus 32768, unsigned
    // The index that the last step used and that step's adjustment: their
    // sum is the unclamped index the channel record holds.
    __m512i usedIndex, adjustment;
};

// DviADPCM_DecodeNibble in every lane, for the code at bit 4 * q of each
// lane's 16-bit element of `codes`; returns the new samples.
template <int q>
ADPCMDEC_LANE_FN __m512i dviStep(Registers &v, const Tables &t, __m512i codes) {
    const __m512i code = q == 0 ? codes : _mm512_srli_epi16(codes, 4 * q);
    // 8m, the code's magnitude bits three places up.
    __m512i m8;
    if constexpr (q == 0)
        m8 = _mm512_slli_epi16(codes, 3);
    else
        m8 = _mm512_srli_epi16(codes, 4 * q - 3);
    m8 = _mm512_and_si512(m8, _mm512_set1_epi16(0x38));
    const __m512i adjustment = _mm512_permutexvar_epi16(code, t.adjustment);
    const __m512i oddFactor = _mm512_permutexvar_epi16(code, t.oddFactor);
    const __mmask32 negative = _mm512_test_epi16_mask(code, _mm512_set1_epi16(8));

    const __mmask32 low = _mm512_testn_epi16_mask(v.index, _mm512_set1_epi16(64));
    const __m512i high = _mm512_permutex2var_epi16(t.stepHigh0, v.index, t.stepHigh1);
    const __m512i step = _mm512_mask_permutexvar_epi16(high, low, v.index, t.stepLow);
    // At most 4095 * 15 + 11: the magnitude fits 16 unsigned bits.
    const __m512i remainder = _mm512_permutex2var_epi16(
        t.remainder0, _mm512_ternarylogic_epi32(step, _mm512_set1_epi16(7), m8, 0xEA), t.remainder1);
    const __m512i magnitude = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(step, 3), oddFactor), remainder);

    v.sample = _mm512_mask_subs_epu16(_mm512_adds_epu16(v.sample, magnitude), negative, v.sample, magnitude);
    v.usedIndex = v.index;
    v.adjustment = adjustment;
    v.index = _mm512_max_epi16(_mm512_adds_epi16(v.index, adjustment), _mm512_set1_epi16(kIndexBias));
    return _mm512_xor_si512(v.sample, _mm512_set1_epi16(INT16_MIN));
}

// Eight rows of eight 16-bit elements in each 128-bit part to eight
// columns: afterwards r[e] holds, in each part, element e of every row.
ADPCMDEC_LANE_FN void transpose8x8(__m512i (&r)[8]) {
    __m512i a[8], b[8];
    for (unsigned k = 0; k < 4; ++k) {
        a[2 * k] = _mm512_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        a[2 * k + 1] = _mm512_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (unsigned k = 0; k < 2; ++k) {
        b[4 * k] = _mm512_unpacklo_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 1] = _mm512_unpackhi_epi32(a[4 * k], a[4 * k + 2]);
        b[4 * k + 2] = _mm512_unpacklo_epi32(a[4 * k + 1], a[4 * k + 3]);
        b[4 * k + 3] = _mm512_unpackhi_epi32(a[4 * k + 1], a[4 * k + 3]);
    }
    for (unsigned k = 0; k < 4; ++k) {
        r[2 * k] = _mm512_unpacklo_epi64(b[k], b[k + 4]);
        r[2 * k + 1] = _mm512_unpackhi_epi64(b[k], b[k + 4]);
    }
}

// Writes the first kParts 128-bit parts of r: part p to out[p * stride] + at.
template <unsigned kParts>
ADPCMDEC_LANE_FN void storeParts(__m512i r, int16_t *const *out, unsigned stride, uint32_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out[0] + at), _mm512_castsi512_si128(r));
    if constexpr (kParts == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[stride] + at), _mm512_extracti32x4_epi32(r, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2 * stride] + at), _mm512_extracti32x4_epi32(r, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[3 * stride] + at), _mm512_extracti32x4_epi32(r, 3));
    }
}

// The lanes' state from and to their channel records; lanes past kLanes
// are zero.
template <unsigned kLanes>
ADPCMDEC_LANE_FN Registers loadRegisters(const DviADPCM_ChannelState (&ch)[kLanes]) {
    // Unaligned loads and stores of the arrays: 64-bit Windows compilers do
    // not align the stack beyond 16 bytes.
    int16_t index[32] = {}, sample[32] = {};
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        index[lane] = static_cast<int16_t>(clampDviIndex(ch[lane].index) + kIndexBias);
        sample[lane] = static_cast<int16_t>(ch[lane].sample);
    }
    const __m512i i = _mm512_loadu_si512(index);
    return {i, _mm512_xor_si512(_mm512_loadu_si512(sample), _mm512_set1_epi16(INT16_MIN)), i, _mm512_setzero_si512()};
}

template <unsigned kLanes>
ADPCMDEC_LANE_FN void storeRegisters(const Registers &v, DviADPCM_ChannelState (&ch)[kLanes]) {
    int16_t index[32], sample[32];
    _mm512_storeu_si512(index,
                        _mm512_add_epi16(_mm512_sub_epi16(v.usedIndex, _mm512_set1_epi16(kIndexBias)), v.adjustment));
    _mm512_storeu_si512(sample, _mm512_xor_si512(v.sample, _mm512_set1_epi16(INT16_MIN)));
    for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
}

// The bytes of `words` code words (four bytes each) at p; those after them,
// which may lie beyond the input, are not read.
template <unsigned words>
ADPCMDEC_LANE_FN __m128i loadWords16(const uint8_t *p) {
    if constexpr (words == 4)
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    else
        return _mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << (4 * words)) - 1), p);
}
template <unsigned words>
ADPCMDEC_LANE_FN __m256i loadWords32(const uint8_t *p) {
    if constexpr (words == 4)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    else
        return _mm256_maskz_loadu_epi8(static_cast<__mmask32>((1u << (8 * words)) - 1), p);
}

// The four codes of each lane's 16-bit element of `codes`, lowest nibble
// first, through the chain: their samples to s[0..3].
ADPCMDEC_LANE_FN void dviSteps4(Registers &v, const Tables &t, __m512i codes, __m512i *s) {
    s[0] = dviStep<0>(v, t, codes);
    s[1] = dviStep<1>(v, t, codes);
    s[2] = dviStep<2>(v, t, codes);
    s[3] = dviStep<3>(v, t, codes);
}

// A group's lanes fill kParts 128-bit parts of the registers: four (the
// thirty-two lanes) or one (the narrow group of eight, whose step still
// looks up its tables in 512-bit registers; the parts above its lanes carry
// values that nothing stores).
template <class Layout, unsigned kParts>
struct Passes;

// Mono: lane j is block j; a pass reads sixteen bytes of each block.
template <unsigned kParts>
struct Passes<DviMonoLayout, kParts> {
    static constexpr unsigned kBlocks = 8 * kParts;

    // `words` words (up to four) of every lane from byte `at` past each
    // lane's first, to its samples from `n` on.
    template <unsigned words>
    ADPCMDEC_LANE_FN static void pass(Registers &v, const Tables &t, const uint8_t *const (&p)[kBlocks], uint32_t at,
                                      int16_t *const (&out)[kBlocks], uint32_t n) {
        // Part q of r[i] is lane 8q + i: after the transpose, r[e] holds
        // element e (the bytes 2e and 2e + 1, four codes) of every lane in
        // lane order.
        __m512i r[8];
        for (unsigned i = 0; i < 8; ++i) {
            __m512i row = _mm512_castsi128_si512(loadWords16<words>(p[i] + at));
            if constexpr (kParts == 4) {
                row = _mm512_inserti32x4(row, loadWords16<words>(p[i + 8] + at), 1);
                row = _mm512_inserti32x4(row, loadWords16<words>(p[i + 16] + at), 2);
                row = _mm512_inserti32x4(row, loadWords16<words>(p[i + 24] + at), 3);
            }
            r[i] = row;
        }
        transpose8x8(r);
        for (unsigned w = 0; w < words; ++w) {
            // A word's eight codes, low nibble of each byte first, to eight
            // samples of each lane, transposed back.
            __m512i s[8];
            dviSteps4(v, t, r[2 * w], s);
            dviSteps4(v, t, r[2 * w + 1], s + 4);
            transpose8x8(s);
            for (unsigned i = 0; i < 8; ++i) storeParts<kParts>(s[i], out + i, 8, n + 8 * w);
        }
    }
};

// Stereo: lanes 2k and 2k + 1 are block k's left and right channels; a pass
// reads four units (32 bytes) of each block.
template <unsigned kParts>
struct Passes<DviStereoLayout, kParts> {
    static constexpr unsigned kBlocks = 4 * kParts;

    template <unsigned units>
    ADPCMDEC_LANE_FN static void pass(Registers &v, const Tables &t, const uint8_t *const (&p)[kBlocks], uint32_t at,
                                      int16_t *const (&out)[kBlocks], uint32_t n) {
        // A block's units alternate four bytes of left and of right codes.
        // Part q of r[2m] holds block 4q + m's left codes, of r[2m + 1] its
        // right ones: lanes 8q + 2m and 8q + 2m + 1, as the transpose wants.
        const __m512i left = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i right = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        __m512i r[8];
        for (unsigned m = 0; m < 4; ++m) {
            __m512i first = _mm512_castsi256_si512(loadWords32<units>(p[m] + at)), second = first;
            if constexpr (kParts == 4) {
                first = _mm512_inserti64x4(first, loadWords32<units>(p[m + 4] + at), 1);
                second = _mm512_inserti64x4(_mm512_castsi256_si512(loadWords32<units>(p[m + 8] + at)),
                                            loadWords32<units>(p[m + 12] + at), 1);
            }
            r[2 * m] = _mm512_permutex2var_epi32(first, left, second);
            r[2 * m + 1] = _mm512_permutex2var_epi32(first, right, second);
        }
        transpose8x8(r);
        for (unsigned e = 0; e < 2 * units; ++e) {
            // Four codes of each channel; the pair of lanes of a block is
            // one 32-bit frame, and a 4 x 4 transpose of frames gives each
            // block its four frames.
            __m512i s[4];
            dviSteps4(v, t, r[e], s);
            const __m512i a0 = _mm512_unpacklo_epi32(s[0], s[1]), a1 = _mm512_unpackhi_epi32(s[0], s[1]);
            const __m512i a2 = _mm512_unpacklo_epi32(s[2], s[3]), a3 = _mm512_unpackhi_epi32(s[2], s[3]);
            const uint32_t to = n + 8 * e;
            storeParts<kParts>(_mm512_unpacklo_epi64(a0, a2), out + 0, 4, to);
            storeParts<kParts>(_mm512_unpackhi_epi64(a0, a2), out + 1, 4, to);
            storeParts<kParts>(_mm512_unpacklo_epi64(a1, a3), out + 2, 4, to);
            storeParts<kParts>(_mm512_unpackhi_epi64(a1, a3), out + 3, 4, to);
        }
    }
};

// The driver of both layouts and both group sizes: passes of four words
// (mono bytes of four, or stereo units) a lane, then one of the rest.
template <class Layout_, unsigned kLanes_>
struct Driver {
    using Layout = Layout_;
    using Lanes = typename Layout::Lanes;
    static constexpr unsigned kLanes = kLanes_;
    using P = Passes<Layout, kLanes / 8>;
    static constexpr unsigned kBlocks = P::kBlocks;
    static_assert(kBlocks * Lanes::channels == kLanes);

    ADPCMDEC_LANE_TARGET static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words, int16_t *(&to)[kBlocks]) {
        if (words == 0) return;
        // A block's first lane reads from the start of its units.
        const uint8_t *p[kBlocks];
        int16_t *out[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) {
            p[k] = in + lo.at[k * Lanes::channels];
            out[k] = to[k];
        }
        const Tables t = loadTables();
        Registers v = loadRegisters(ch);
        constexpr uint32_t bytes = Lanes::wordBytes, samples = kWordSamples<Layout>;
        uint32_t w = 0;
        for (; w + 4 <= words; w += 4) P::template pass<4>(v, t, p, bytes * w, out, samples * w);
        switch (words - w) {
            case 3:
                P::template pass<3>(v, t, p, bytes * w, out, samples * w);
                break;
            case 2:
                P::template pass<2>(v, t, p, bytes * w, out, samples * w);
                break;
            case 1:
                P::template pass<1>(v, t, p, bytes * w, out, samples * w);
                break;
            default:
                break;
        }
        storeRegisters(v, ch);
    }
};

}  // namespace adpcmdec_vorn::avx512::dvi

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::avx512, Dvi, avx512::dvi::Driver<Layout, 32>);
ADPCMDEC_LANE_ROW(BackEnd::avx512Narrow, Dvi, avx512::dvi::Driver<Layout, 8>);

}  // namespace adpcmdec_vorn
#endif

// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// ---- src/msadpcm/ms_blocks_avx2.cpp ----
// Microsoft ADPCM in the eight AVX2 lanes: the x86 kernel (ms_lanes_x86.h)
// in 256-bit registers. Unlike IMA's step, which waits on table lookups,
// this one is bound by throughput: two groups of the four SSE4.1 lanes side
// by side (as IMA runs them) took 1.45 to 1.54 times as long as one group of
// 256-bit lanes.
// ---- src/engine/x86/avx2_lanes.h ----
// The AVX2 lanes: eight 32-bit lanes, one channel of one block each
// (engine/lane_groups.h); a mono group is eight blocks, a stereo group four,
// left channels in the even lanes and right ones in the odd lanes. The
// driver and the register operations are x86_lanes.h in namespace avx2;
// Width is what 256-bit registers do their own way. The rest of the library
// stays baseline x86-64: only functions in this namespace carry the AVX2
// target attribute.

// ---- src/engine/x86/avx2_begin.h ----
// Names the AVX2 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx2), its register (__m256i)
// and intrinsic prefix (_mm256_), and the target attribute of every function
// with vector instructions. No include guard: each AVX2 kernel file
// includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET avx2
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX2_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx2")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m256i
#define ADPCMDEC_X86(op) _mm256_##op
#define ADPCMDEC_X86_SI(op) _mm256_##op##_si256

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx2 {

struct Width {
    // From the stack to the register by inserts, not by one load that the
    // eight stores before it could not forward to.
    ADPCMDEC_LANE_FN static __m256i fromInts(const int32_t (&w)[8]) {
        return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }

    // table[code] for the 4-bit code at bit `shift` of each lane's word,
    // which `signedCode` holds as -8..7 (`code`, 0..15, is unused here): the
    // code's low three bits pick an entry of each table half (vpermd), its
    // sign the half.
    template <const std::array<int16_t, 16> &table, int shift>
    ADPCMDEC_LANE_FN static __m256i lookUpByCode(__m256i words, __m256i, __m256i signedCode) {
        const __m256i low3 = shift == 0 ? words : _mm256_srli_epi32(words, shift);
        const __m256i lowHalf =
            _mm256_setr_epi32(table[0], table[1], table[2], table[3], table[4], table[5], table[6], table[7]);
        const __m256i highHalf =
            _mm256_setr_epi32(table[8], table[9], table[10], table[11], table[12], table[13], table[14], table[15]);
        return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lowHalf, low3),
                                  _mm256_permutevar8x32_epi32(highHalf, low3), signedCode);
    }

    // The 4-bit code at bit `shift` of each lane's word as -8..7, shifted out
    // of the word (`code`, 0..15, is unused here).
    template <int shift>
    ADPCMDEC_LANE_FN static __m256i signedCode(__m256i words, __m256i) {
        return _mm256_srai_epi32(_mm256_slli_epi32(words, 28 - shift), 28);
    }

    // In the odd lanes, the word moved up four bits.
    ADPCMDEC_LANE_FN static __m256i oddLanesUp4(__m256i w) {
        return _mm256_sllv_epi32(w, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
    }

    // r's 128-bit part p of two (part 0 costs no instruction).
    template <unsigned p>
    ADPCMDEC_LANE_FN static __m128i part(__m256i r) {
        return _mm256_extracti128_si256(r, p);
    }
};

}  // namespace adpcmdec_vorn::avx2
#endif

// The driver and register operations of this width,
// ---- src/engine/x86/x86_lanes.h ----
// The x86 lane-group driver and the register operations its kernels are
// written with, once for every width. The target's lanes header
// (sse41_lanes.h, avx2_lanes.h) includes this text between its begin and
// end headers, after its Width: the few operations that each width does its
// own way. Everything here then exists once per target, in the target's
// namespace and with its target attribute on every function, so that no
// vector type crosses a function compiled for another target and no
// template is shared between targets.
//
// Lanes are 32 bits; a wider register is 128-bit parts of four lanes each
// (the unpack and shuffle instructions work within each part), so what is
// said of four lanes below holds for each part.
//
// No include guard: included once per target.
#include <utility>

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct Vec : Width {
    using Reg = ADPCMDEC_X86_REG;
    static constexpr unsigned kLanes = sizeof(Reg) / sizeof(int32_t);

    ADPCMDEC_LANE_FN static Reg loadInts(const int32_t *v) {
        return ADPCMDEC_X86_SI(loadu)(reinterpret_cast<const Reg *>(v));
    }
    ADPCMDEC_LANE_FN static void storeInts(int32_t *v, Reg x) {
        ADPCMDEC_X86_SI(storeu)(reinterpret_cast<Reg *>(v), x);
    }
    ADPCMDEC_LANE_FN static Reg set1(int32_t v) { return ADPCMDEC_X86(set1_epi32)(v); }

    ADPCMDEC_LANE_FN static Reg add(Reg a, Reg b) { return ADPCMDEC_X86(add_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg sub(Reg a, Reg b) { return ADPCMDEC_X86(sub_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg mul(Reg a, Reg b) { return ADPCMDEC_X86(mullo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg max(Reg a, Reg b) { return ADPCMDEC_X86(max_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg min(Reg a, Reg b) { return ADPCMDEC_X86(min_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg clamp(Reg v, int32_t low, int32_t high) { return min(max(v, set1(low)), set1(high)); }
    ADPCMDEC_LANE_FN static Reg bitAnd(Reg a, Reg b) { return ADPCMDEC_X86_SI(and)(a, b); }
    ADPCMDEC_LANE_FN static Reg bitOr(Reg a, Reg b) { return ADPCMDEC_X86_SI(or)(a, b); }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftLeft(Reg a) {
        return ADPCMDEC_X86(slli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRight(Reg a) {
        return ADPCMDEC_X86(srli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRightSigned(Reg a) {
        return ADPCMDEC_X86(srai_epi32)(a, n);
    }
    // The low 16 bits of each lane times those of `b`, plus the high ones'
    // product (pmaddwd), wrapping at 32 bits.
    ADPCMDEC_LANE_FN static Reg mulAddPairs(Reg a, Reg b) { return ADPCMDEC_X86(madd_epi16)(a, b); }
    // Per four lanes: a's lanes saturated to int16 in words 0-3, b's in 4-7.
    ADPCMDEC_LANE_FN static Reg packSaturated(Reg a, Reg b) { return ADPCMDEC_X86(packs_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow16(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh16(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow32(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh32(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow64(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi64)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh64(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi64)(a, b); }

    // Writes r's 128-bit parts (Width's part<p>): part p to out[p * stride]
    // + at.
    ADPCMDEC_LANE_FN static void storeParts(Reg r, int16_t *const *out, unsigned stride, unsigned at = 0) {
        storePartsOf(r, out, stride, at, std::make_integer_sequence<unsigned, kLanes / 4>());
    }
    template <unsigned... p>
    ADPCMDEC_LANE_FN static void storePartsOf(Reg r, int16_t *const *out, unsigned stride, unsigned at,
                                              std::integer_sequence<unsigned, p...>) {
        (_mm_storeu_si128(reinterpret_cast<__m128i *>(out[p * stride] + at), Width::template part<p>(r)), ...);
    }
    // Per 128 bits, byte k of `table` for each byte index k (0 for an index
    // with bit 7 set; pshufb).
    ADPCMDEC_LANE_FN static Reg lookUpBytes(Reg table, Reg index) { return ADPCMDEC_X86(shuffle_epi8)(table, index); }

    // The 4-bit code at bit `shift` of each lane's word, 0..15. (As a signed
    // number, -8..7, it is Width's signedCode.)
    template <int shift>
    ADPCMDEC_LANE_FN static Reg nibble(Reg words) {
        if constexpr (shift == 28) return shiftRight<28>(words);
        return bitAnd(shiftRight<shift>(words), set1(15));
    }

    // One code word a lane, `step` bytes after each lane's first (x86 is
    // little-endian, as the stream is). Scalar loads: on current processors
    // faster than a gather.
    ADPCMDEC_LANE_FN static Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        int32_t w[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + at[lane] + step, sizeof w[lane]);
        return fromInts(w);
    }
};

// Two steps' samples, each packed by packSaturated into words 0-3 (of each
// part), side by side: the first step's in words 0-3, the second's in 4-7.
ADPCMDEC_LANE_FN Vec::Reg joinSteps(Vec::Reg first, Vec::Reg second) { return Vec::unpackLow64(first, second); }

// Eight steps of the mono lanes, as four joinSteps pairs, to eight
// consecutive samples at each lane's output: per four lanes an 8 x 4 ->
// 4 x 8 transpose of 16-bit elements.
ADPCMDEC_LANE_FN void storeMonoSteps(Vec::Reg p01, Vec::Reg p23, Vec::Reg p45, Vec::Reg p67, int16_t *const *out) {
    const Vec::Reg t0 = Vec::unpackLow16(p01, p23), t1 = Vec::unpackHigh16(p01, p23);
    const Vec::Reg t2 = Vec::unpackLow16(p45, p67), t3 = Vec::unpackHigh16(p45, p67);
    const Vec::Reg u0 = Vec::unpackLow16(t0, t1), u1 = Vec::unpackHigh16(t0, t1);
    const Vec::Reg u2 = Vec::unpackLow16(t2, t3), u3 = Vec::unpackHigh16(t2, t3);
    Vec::storeParts(Vec::unpackLow64(u0, u2), out + 0, 4);
    Vec::storeParts(Vec::unpackHigh64(u0, u2), out + 1, 4);
    Vec::storeParts(Vec::unpackLow64(u1, u3), out + 2, 4);
    Vec::storeParts(Vec::unpackHigh64(u1, u3), out + 3, 4);
}

// Four steps of the stereo blocks (left, right lane pairs), as two joinSteps
// pairs, to eight interleaved samples `at` samples past each block's output.
// After packing each left-right pair is one 32-bit element.
ADPCMDEC_LANE_FN void storeStereoSteps(Vec::Reg p01, Vec::Reg p23, int16_t *const *out, unsigned at = 0) {
    const Vec::Reg t0 = Vec::unpackLow32(p01, p23), t1 = Vec::unpackHigh32(p01, p23);
    Vec::storeParts(Vec::unpackLow32(t0, t1), out + 0, 2, at);
    Vec::storeParts(Vec::unpackHigh32(t0, t1), out + 1, 2, at);
}

// What every kernel of a layout in these lanes has.
template <class Layout_>
struct LaneKernel {
    using Layout = Layout_;
    static constexpr unsigned kLanes = Vec::kLanes;

    ADPCMDEC_LANE_FN static Vec::Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return Vec::loadWords(in, at, step);
    }
    // Where the width has it.
    template <class V = Vec>
    ADPCMDEC_LANE_FN static auto loadFourWords(const uint8_t *in, const uint32_t *at, uint32_t step,
                                               typename V::Reg (&w)[4]) -> decltype(V::loadFourWords(in, at, step, w)) {
        return V::loadFourWords(in, at, step, w);
    }
};

// The driver of a kernel, whose members are:
//   Layout, kLanes
//   State                    the lanes' channel state in registers
//   load(ch), store(v, ch)   from and to the lanes' channel records
//   loadWords(in, at, step)  each lane's code word `step` bytes after its first
//   decode(v, words, out)    one word a lane to its samples at the blocks'
//                            `out` pointers, as the layout orders them
// Where the width loads four words a lane at once (Width's
// loadFourWords), the driver takes whole blocks four words at a time.
template <class Kernel>
concept TakesFourWords = requires(const uint8_t *in, const uint32_t *at, Vec::Reg (&w)[4], typename Kernel::State &v,
                                  int16_t *const *out) {
    Kernel::loadFourWords(in, at, 0u, w);
    Kernel::decode(v, w[0], out);
};

template <class Kernel>
struct LaneDriver {
    using Layout = typename Kernel::Layout;
    using Lanes = typename Layout::Lanes;
    static constexpr unsigned kLanes = Kernel::kLanes;

    ADPCMDEC_LANE_TARGET static void run(typename Lanes::Channel (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words,
                                         int16_t *(&out)[kLanes / Lanes::channels]) {
        typename Kernel::State v = Kernel::load(ch);
        uint32_t w = 0;
        if constexpr (TakesFourWords<Kernel>) {
            for (; w + 4 <= words; w += 4) {
                Vec::Reg group[4];
                Kernel::loadFourWords(in, lo.at, Lanes::wordBytes * w, group);
                for (const Vec::Reg &word : group) {
                    Kernel::decode(v, word, out);
                    for (auto &p : out) p += kWordSamples<Layout>;
                }
            }
        }
        for (; w < words; ++w) {
            Kernel::decode(v, Kernel::loadWords(in, lo.at, Lanes::wordBytes * w), out);
            for (auto &p : out) p += kWordSamples<Layout>;
        }
        Kernel::store(v, ch);
    }
};

// Two groups of one kernel side by side, as one group of twice the lanes
// (the first kHalf lanes in the first group): where one group's step waits
// on its serial chain or its lookups, the other group's fills the wait.
template <class Group_>
struct TwoGroups {
    using Group = Group_;
    using Layout = typename Group::Layout;
    using Channel = typename Layout::Lanes::Channel;
    static constexpr unsigned kHalf = Group::kLanes;
    static constexpr unsigned kLanes = 2 * kHalf;
    using Word = decltype(Group::loadWords(nullptr, nullptr, 0));
    struct State {
        typename Group::State low, high;
    };
    struct Words {
        Word low, high;
    };

    ADPCMDEC_LANE_FN static State load(const Channel *ch) { return {Group::load(ch), Group::load(ch + kHalf)}; }
    ADPCMDEC_LANE_FN static void store(const State &v, Channel *ch) {
        Group::store(v.low, ch);
        Group::store(v.high, ch + kHalf);
    }
    ADPCMDEC_LANE_FN static Words loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return {Group::loadWords(in, at, step), Group::loadWords(in, at + kHalf, step)};
    }
    ADPCMDEC_LANE_FN static void decode(State &v, const Words &w, int16_t *const *out) {
        Group::decode(v.low, w.low, out);
        Group::decode(v.high, w.high, out + kHalf / Layout::Lanes::channels);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET
#endif
// and the end of the target's names.
// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// The kernel for AVX2: the target's names,
// ---- src/engine/x86/avx2_begin.h ----
// Names the AVX2 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx2), its register (__m256i)
// and intrinsic prefix (_mm256_), and the target attribute of every function
// with vector instructions. No include guard: each AVX2 kernel file
// includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET avx2
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX2_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx2")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m256i
#define ADPCMDEC_X86(op) _mm256_##op
#define ADPCMDEC_X86_SI(op) _mm256_##op##_si256
// the kernel text,
// ---- src/msadpcm/ms_lanes_x86.h ----
// Microsoft ADPCM in x86 lanes, for every width: included by each x86
// kernel file between its target's begin and end headers (so once per
// target, in the target's namespace), and written against the target's
// Vec (engine/x86/x86_lanes.h).
//
// The channel state of the lanes: sample1 in the low and sample2 in the
// high 16 bits of one lane (so that pmaddwd forms the prediction sum, with
// the same 32-bit wrap as the scalar step), the coefficients likewise, and
// delta. `last` holds sample1 once more, saturated and packed into words
// 0-3 (of each 128-bit part): the form in which a step's new sample comes
// out.
//
// No include guard: included once per target.
#include <cstdint>


#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct MsRegisters {
    Vec::Reg samples, coefs, delta, last;
};

// MSADPCM_DecodeNibble in every lane for the code at bit `shift`; returns
// the new samples packed as in `last`.
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStep(MsRegisters &v, Vec::Reg words) {
    // The code as 0..15 and as -8..7; each width uses one or both.
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    // The shift rounds toward minus infinity, as the scalar step does.
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    // Saturating to int16 by packing, and interleaving with the previous
    // sample, gives the next (sample1, sample2) lanes: one instruction
    // shorter on the serial path than a 32-bit clamp and a blend.
    const Vec::Reg sample = Vec::packSaturated(Vec::add(prediction, Vec::mul(code, v.delta)), v.last);
    v.samples = Vec::unpackLow16(sample, v.last);
    v.last = sample;
    // The floor of 16 comes before the cut to 16 bits.
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    const Vec::Reg next = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    v.delta = Vec::bitAnd(next, Vec::set1(0xFFFF));
    return sample;
}

// Word 0 of each lane from `low`, word 1 from `high`. (The widths' own
// forms are called with arguments of the template's type, so that a build
// that has only 128-bit registers, WebAssembly, never looks the others up.)
template <class Reg>
ADPCMDEC_LANE_FN Reg msJoinWords(Reg low, Reg high) {
    if constexpr (sizeof(Reg) == 64)
        return _mm512_mask_blend_epi16(0xAAAAAAAAu, low, high);
    else if constexpr (sizeof(Reg) == 32)
        return _mm256_blend_epi16(low, high, 0xAA);
    else
        return _mm_blend_epi16(low, high, 0xAA);
}

// Whether any lane has a bit above bit 15 set.
template <class Reg>
ADPCMDEC_LANE_FN bool msAnyBeyond16Bits(Reg r) {
    const Reg high = Vec::set1(static_cast<int32_t>(0xFFFF0000u));
    if constexpr (sizeof(Reg) == 64)
        return _mm512_test_epi32_mask(r, high) != 0;
    else if constexpr (sizeof(Reg) == 32)
        return !_mm256_testz_si256(r, high);
    else
        return !_mm_testz_si128(r, high);
}

// The step as msStep, with neither the saturation nor the cut of the delta
// on the serial path: a sample within 16 bits needs no saturating, and a
// delta below 65536 no cut, so the new sample joins the old sample1 by a
// blend of words, and the delta chain ends at the floor. `beyond` collects
// in bits 16-31 whether any lane's sample or delta needed either; a caller
// that finds one decodes the word again from its start with msStep. Both
// chains are two vector operations shorter (on Zen 5, where a simple one
// takes two cycles, four cycles).
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStepWithin16Bits(MsRegisters &v, Vec::Reg words, Vec::Reg &beyond) {
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    const Vec::Reg sample = Vec::add(prediction, Vec::mul(code, v.delta));
    v.samples = msJoinWords(sample, Vec::shiftLeft<16>(v.samples));
    v.last = Vec::packSaturated(sample, sample);
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    v.delta = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    beyond = Vec::bitOr(beyond, Vec::bitOr(Vec::add(sample, Vec::set1(0x8000)), v.delta));
    return v.last;
}

// What both layouts share: the lanes' registers.
template <class Layout>
struct MsKernelBase : LaneKernel<Layout> {
    using State = MsRegisters;
    using LaneKernel<Layout>::kLanes;

    ADPCMDEC_LANE_FN static MsRegisters load(const MSADPCM_ChannelState *ch) {
        const auto v = MsLaneValues<kLanes>::of(ch);
        const Vec::Reg pairs = Vec::loadInts(v.samples);
        const Vec::Reg sample1 = Vec::shiftRightSigned<16>(Vec::shiftLeft<16>(pairs));
        return {pairs, Vec::loadInts(v.coefs), Vec::loadInts(v.delta), Vec::packSaturated(sample1, sample1)};
    }

    ADPCMDEC_LANE_FN static void store(const MsRegisters &r, MSADPCM_ChannelState *ch) {
        MsLaneValues<kLanes> v;
        Vec::storeInts(v.samples, r.samples);
        Vec::storeInts(v.delta, r.delta);
        v.to(ch);
    }
};

template <class Layout>
struct MsKernel;

template <>
struct MsKernel<MsMonoLayout> : MsKernelBase<MsMonoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg word, int16_t *const *out) {
        // High nibble of each byte first; the steps in order (a braced list
        // is evaluated left to right).
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[8] = {msStepWithin16Bits<4>(v, word, beyond),  msStepWithin16Bits<0>(v, word, beyond),
                         msStepWithin16Bits<12>(v, word, beyond), msStepWithin16Bits<8>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<16>(v, word, beyond),
                         msStepWithin16Bits<28>(v, word, beyond), msStepWithin16Bits<24>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[8] = {msStep<4>(v, word),  msStep<0>(v, word),  msStep<12>(v, word), msStep<8>(v, word),
                                   msStep<20>(v, word), msStep<16>(v, word), msStep<28>(v, word), msStep<24>(v, word)};
            for (unsigned k = 0; k < 8; ++k) s[k] = e[k];
        }
        storeMonoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), joinSteps(s[4], s[5]), joinSteps(s[6], s[7]), out);
    }
};

template <>
struct MsKernel<MsStereoLayout> : MsKernelBase<MsStereoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg loaded, int16_t *const *out) {
        // Both lanes of a block read the same bytes; in the right lanes the
        // right code (bits 0-3 of each byte) moves up to where the left one
        // sits (bits 4-7).
        const Vec::Reg word = Vec::oddLanesUp4(loaded);
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[4] = {msStepWithin16Bits<4>(v, word, beyond), msStepWithin16Bits<12>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<28>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[4] = {msStep<4>(v, word), msStep<12>(v, word), msStep<20>(v, word), msStep<28>(v, word)};
            for (unsigned k = 0; k < 4; ++k) s[k] = e[k];
        }
        storeStereoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), out);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::ADPCMDEC_X86_TARGET, Ms,
                  ADPCMDEC_X86_TARGET::LaneDriver<ADPCMDEC_X86_TARGET::MsKernel<Layout>>);

}  // namespace adpcmdec_vorn
#endif

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn {

// Two groups of the eight lanes in lockstep: sixteen channel-blocks, whose
// two serial chains overlap where one group would wait on its own.
ADPCMDEC_LANE_ROW(BackEnd::avx2Lockstep, Ms, avx2::LaneDriver<avx2::TwoGroups<avx2::MsKernel<Layout>>>);

}  // namespace adpcmdec_vorn
#endif

// and the end of the names.
// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// ---- src/imaadpcm/dvi_blocks_avx2.cpp ----
// IMA ADPCM in eight AVX2 lanes: two groups of the four x86 lanes
// (dvi_lanes_x86.h) side by side, their SSE4.1 steps compiled for AVX2.
// A group of at most four channel-blocks (whose upper four lanes would
// repeat the last one) runs in the first group alone: the steps are bound
// by their work, not by a chain that a second group could fill, so the
// repeats would cost what four more channel-blocks do, and the AVX2
// encoding of the four lanes, with no register copies, runs them faster
// than the SSE4.1 row.
// ---- src/imaadpcm/dvi_lanes_x86.h ----
// IMA ADPCM in x86 lanes: four 32-bit lanes, written against the SSE4.1
// target's Vec (engine/x86/x86_lanes.h). The step waits on its table
// lookups, which no x86 vector instruction before AVX-512 makes faster than
// scalar loads (vpgatherdd is slower: 0.91 times the speed in these lanes
// on AMD Zen 5), so wider registers would only add the moves between their
// halves: the SSE4.1 back-end runs one group of these lanes, the AVX2
// back-end two side by side.

#include <array>
#include <cstddef>
#include <cstdint>

// ---- src/engine/x86/sse41_lanes.h ----
// The SSE4.1 lanes: four 32-bit lanes, one channel of one block each
// (engine/lane_groups.h); a mono group is four blocks, a stereo group two,
// left channels in the even lanes and right ones in the odd lanes. They
// serve x86-64 processors without AVX2, the blocks of a call too few for
// eight lanes on AVX2 processors, and WebAssembly built with SIMD, where
// emscripten turns the SSE4.1 intrinsics into WebAssembly SIMD
// instructions. The driver and the register operations are x86_lanes.h in
// namespace sse41; Width is what 128-bit registers do their own way.

// ---- src/engine/x86/sse41_begin.h ----
// Names the SSE4.1 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (sse41), its register (__m128i)
// and intrinsic prefix (_mm_), and the target attribute of every function
// with vector instructions (SSE4.1 implies SSSE3's pshufb). No include
// guard: each SSE4.1 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_SSE41_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET sse41
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_SSE41_PATHS
#if ADPCMDEC_WASM_SIMD_BUILD
// WebAssembly: the whole module is built for SIMD; there is no x86 target.
#define ADPCMDEC_LANE_TARGET
#else
#define ADPCMDEC_LANE_TARGET __attribute__((target("sse4.1")))
#endif
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m128i
#define ADPCMDEC_X86(op) _mm_##op
#define ADPCMDEC_X86_SI(op) _mm_##op##_si128

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::sse41 {

// Byte `byte` of each entry of a table of 16-bit values.
constexpr std::array<uint8_t, 16> bytePlane(const std::array<int16_t, 16> &table, unsigned byte) {
    std::array<uint8_t, 16> plane{};
    for (unsigned k = 0; k < 16; ++k) plane[k] = static_cast<uint8_t>(static_cast<uint16_t>(table[k]) >> (8 * byte));
    return plane;
}

struct Width {
    // The 16 bytes of `t`, for lookUpBytes (pshufb).
    ADPCMDEC_LANE_FN static __m128i byteTable(const std::array<uint8_t, 16> &t) {
        const auto b = [&t](unsigned k) { return static_cast<char>(t[k]); };
        return _mm_setr_epi8(b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7), b(8), b(9), b(10), b(11), b(12), b(13),
                             b(14), b(15));
    }

    // table[code] for each lane's 4-bit code (`code` 0..15; `words` and
    // `signedCode` are the same code in other forms, unused here), for a
    // table of entries below 65536: their low and high bytes looked up with
    // pshufb into the lane's bytes 0 and 1, the index bytes with bit 7 set
    // clearing the others.
    template <const std::array<int16_t, 16> &table, int>
    ADPCMDEC_LANE_FN static __m128i lookUpByCode(__m128i, __m128i code, __m128i) {
        static constexpr std::array<uint8_t, 16> kLow = bytePlane(table, 0), kHigh = bytePlane(table, 1);
        const __m128i low =
            _mm_shuffle_epi8(byteTable(kLow), _mm_or_si128(code, _mm_set1_epi32(static_cast<int32_t>(0x80808000u))));
        const __m128i high = _mm_shuffle_epi8(
            byteTable(kHigh), _mm_or_si128(_mm_slli_epi32(code, 8), _mm_set1_epi32(static_cast<int32_t>(0x80800080u))));
        return _mm_or_si128(low, high);
    }

    // The code 0..15 as -8..7, from the code itself: with the lookups of
    // lookUpByCode, the serial path of a step then fits the sixteen
    // registers (shifting it out of the word spills one).
    template <int>
    ADPCMDEC_LANE_FN static __m128i signedCode(__m128i, __m128i code) {
        return _mm_sub_epi32(_mm_xor_si128(code, _mm_set1_epi32(8)), _mm_set1_epi32(8));
    }

    // In the odd lanes, the word moved up four bits.
    ADPCMDEC_LANE_FN static __m128i oddLanesUp4(__m128i w) { return _mm_blend_epi16(w, _mm_slli_epi32(w, 4), 0xCC); }

    ADPCMDEC_LANE_FN static __m128i fromInts(const int32_t (&w)[4]) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
    }

    // The register's 128-bit part p: the register itself.
    template <unsigned p>
    ADPCMDEC_LANE_FN static __m128i part(__m128i r) {
        static_assert(p == 0);
        return r;
    }
};

}  // namespace adpcmdec_vorn::sse41
#endif

// The driver and register operations of this width,
// ---- src/engine/x86/x86_lanes.h ----
// The x86 lane-group driver and the register operations its kernels are
// written with, once for every width. The target's lanes header
// (sse41_lanes.h, avx2_lanes.h) includes this text between its begin and
// end headers, after its Width: the few operations that each width does its
// own way. Everything here then exists once per target, in the target's
// namespace and with its target attribute on every function, so that no
// vector type crosses a function compiled for another target and no
// template is shared between targets.
//
// Lanes are 32 bits; a wider register is 128-bit parts of four lanes each
// (the unpack and shuffle instructions work within each part), so what is
// said of four lanes below holds for each part.
//
// No include guard: included once per target.
#include <utility>

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct Vec : Width {
    using Reg = ADPCMDEC_X86_REG;
    static constexpr unsigned kLanes = sizeof(Reg) / sizeof(int32_t);

    ADPCMDEC_LANE_FN static Reg loadInts(const int32_t *v) {
        return ADPCMDEC_X86_SI(loadu)(reinterpret_cast<const Reg *>(v));
    }
    ADPCMDEC_LANE_FN static void storeInts(int32_t *v, Reg x) {
        ADPCMDEC_X86_SI(storeu)(reinterpret_cast<Reg *>(v), x);
    }
    ADPCMDEC_LANE_FN static Reg set1(int32_t v) { return ADPCMDEC_X86(set1_epi32)(v); }

    ADPCMDEC_LANE_FN static Reg add(Reg a, Reg b) { return ADPCMDEC_X86(add_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg sub(Reg a, Reg b) { return ADPCMDEC_X86(sub_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg mul(Reg a, Reg b) { return ADPCMDEC_X86(mullo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg max(Reg a, Reg b) { return ADPCMDEC_X86(max_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg min(Reg a, Reg b) { return ADPCMDEC_X86(min_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg clamp(Reg v, int32_t low, int32_t high) { return min(max(v, set1(low)), set1(high)); }
    ADPCMDEC_LANE_FN static Reg bitAnd(Reg a, Reg b) { return ADPCMDEC_X86_SI(and)(a, b); }
    ADPCMDEC_LANE_FN static Reg bitOr(Reg a, Reg b) { return ADPCMDEC_X86_SI(or)(a, b); }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftLeft(Reg a) {
        return ADPCMDEC_X86(slli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRight(Reg a) {
        return ADPCMDEC_X86(srli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRightSigned(Reg a) {
        return ADPCMDEC_X86(srai_epi32)(a, n);
    }
    // The low 16 bits of each lane times those of `b`, plus the high ones'
    // product (pmaddwd), wrapping at 32 bits.
    ADPCMDEC_LANE_FN static Reg mulAddPairs(Reg a, Reg b) { return ADPCMDEC_X86(madd_epi16)(a, b); }
    // Per four lanes: a's lanes saturated to int16 in words 0-3, b's in 4-7.
    ADPCMDEC_LANE_FN static Reg packSaturated(Reg a, Reg b) { return ADPCMDEC_X86(packs_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow16(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh16(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow32(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh32(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow64(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi64)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh64(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi64)(a, b); }

    // Writes r's 128-bit parts (Width's part<p>): part p to out[p * stride]
    // + at.
    ADPCMDEC_LANE_FN static void storeParts(Reg r, int16_t *const *out, unsigned stride, unsigned at = 0) {
        storePartsOf(r, out, stride, at, std::make_integer_sequence<unsigned, kLanes / 4>());
    }
    template <unsigned... p>
    ADPCMDEC_LANE_FN static void storePartsOf(Reg r, int16_t *const *out, unsigned stride, unsigned at,
                                              std::integer_sequence<unsigned, p...>) {
        (_mm_storeu_si128(reinterpret_cast<__m128i *>(out[p * stride] + at), Width::template part<p>(r)), ...);
    }
    // Per 128 bits, byte k of `table` for each byte index k (0 for an index
    // with bit 7 set; pshufb).
    ADPCMDEC_LANE_FN static Reg lookUpBytes(Reg table, Reg index) { return ADPCMDEC_X86(shuffle_epi8)(table, index); }

    // The 4-bit code at bit `shift` of each lane's word, 0..15. (As a signed
    // number, -8..7, it is Width's signedCode.)
    template <int shift>
    ADPCMDEC_LANE_FN static Reg nibble(Reg words) {
        if constexpr (shift == 28) return shiftRight<28>(words);
        return bitAnd(shiftRight<shift>(words), set1(15));
    }

    // One code word a lane, `step` bytes after each lane's first (x86 is
    // little-endian, as the stream is). Scalar loads: on current processors
    // faster than a gather.
    ADPCMDEC_LANE_FN static Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        int32_t w[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + at[lane] + step, sizeof w[lane]);
        return fromInts(w);
    }
};

// Two steps' samples, each packed by packSaturated into words 0-3 (of each
// part), side by side: the first step's in words 0-3, the second's in 4-7.
ADPCMDEC_LANE_FN Vec::Reg joinSteps(Vec::Reg first, Vec::Reg second) { return Vec::unpackLow64(first, second); }

// Eight steps of the mono lanes, as four joinSteps pairs, to eight
// consecutive samples at each lane's output: per four lanes an 8 x 4 ->
// 4 x 8 transpose of 16-bit elements.
ADPCMDEC_LANE_FN void storeMonoSteps(Vec::Reg p01, Vec::Reg p23, Vec::Reg p45, Vec::Reg p67, int16_t *const *out) {
    const Vec::Reg t0 = Vec::unpackLow16(p01, p23), t1 = Vec::unpackHigh16(p01, p23);
    const Vec::Reg t2 = Vec::unpackLow16(p45, p67), t3 = Vec::unpackHigh16(p45, p67);
    const Vec::Reg u0 = Vec::unpackLow16(t0, t1), u1 = Vec::unpackHigh16(t0, t1);
    const Vec::Reg u2 = Vec::unpackLow16(t2, t3), u3 = Vec::unpackHigh16(t2, t3);
    Vec::storeParts(Vec::unpackLow64(u0, u2), out + 0, 4);
    Vec::storeParts(Vec::unpackHigh64(u0, u2), out + 1, 4);
    Vec::storeParts(Vec::unpackLow64(u1, u3), out + 2, 4);
    Vec::storeParts(Vec::unpackHigh64(u1, u3), out + 3, 4);
}

// Four steps of the stereo blocks (left, right lane pairs), as two joinSteps
// pairs, to eight interleaved samples `at` samples past each block's output.
// After packing each left-right pair is one 32-bit element.
ADPCMDEC_LANE_FN void storeStereoSteps(Vec::Reg p01, Vec::Reg p23, int16_t *const *out, unsigned at = 0) {
    const Vec::Reg t0 = Vec::unpackLow32(p01, p23), t1 = Vec::unpackHigh32(p01, p23);
    Vec::storeParts(Vec::unpackLow32(t0, t1), out + 0, 2, at);
    Vec::storeParts(Vec::unpackHigh32(t0, t1), out + 1, 2, at);
}

// What every kernel of a layout in these lanes has.
template <class Layout_>
struct LaneKernel {
    using Layout = Layout_;
    static constexpr unsigned kLanes = Vec::kLanes;

    ADPCMDEC_LANE_FN static Vec::Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return Vec::loadWords(in, at, step);
    }
    // Where the width has it.
    template <class V = Vec>
    ADPCMDEC_LANE_FN static auto loadFourWords(const uint8_t *in, const uint32_t *at, uint32_t step,
                                               typename V::Reg (&w)[4]) -> decltype(V::loadFourWords(in, at, step, w)) {
        return V::loadFourWords(in, at, step, w);
    }
};

// The driver of a kernel, whose members are:
//   Layout, kLanes
//   State                    the lanes' channel state in registers
//   load(ch), store(v, ch)   from and to the lanes' channel records
//   loadWords(in, at, step)  each lane's code word `step` bytes after its first
//   decode(v, words, out)    one word a lane to its samples at the blocks'
//                            `out` pointers, as the layout orders them
// Where the width loads four words a lane at once (Width's
// loadFourWords), the driver takes whole blocks four words at a time.
template <class Kernel>
concept TakesFourWords = requires(const uint8_t *in, const uint32_t *at, Vec::Reg (&w)[4], typename Kernel::State &v,
                                  int16_t *const *out) {
    Kernel::loadFourWords(in, at, 0u, w);
    Kernel::decode(v, w[0], out);
};

template <class Kernel>
struct LaneDriver {
    using Layout = typename Kernel::Layout;
    using Lanes = typename Layout::Lanes;
    static constexpr unsigned kLanes = Kernel::kLanes;

    ADPCMDEC_LANE_TARGET static void run(typename Lanes::Channel (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words,
                                         int16_t *(&out)[kLanes / Lanes::channels]) {
        typename Kernel::State v = Kernel::load(ch);
        uint32_t w = 0;
        if constexpr (TakesFourWords<Kernel>) {
            for (; w + 4 <= words; w += 4) {
                Vec::Reg group[4];
                Kernel::loadFourWords(in, lo.at, Lanes::wordBytes * w, group);
                for (const Vec::Reg &word : group) {
                    Kernel::decode(v, word, out);
                    for (auto &p : out) p += kWordSamples<Layout>;
                }
            }
        }
        for (; w < words; ++w) {
            Kernel::decode(v, Kernel::loadWords(in, lo.at, Lanes::wordBytes * w), out);
            for (auto &p : out) p += kWordSamples<Layout>;
        }
        Kernel::store(v, ch);
    }
};

// Two groups of one kernel side by side, as one group of twice the lanes
// (the first kHalf lanes in the first group): where one group's step waits
// on its serial chain or its lookups, the other group's fills the wait.
template <class Group_>
struct TwoGroups {
    using Group = Group_;
    using Layout = typename Group::Layout;
    using Channel = typename Layout::Lanes::Channel;
    static constexpr unsigned kHalf = Group::kLanes;
    static constexpr unsigned kLanes = 2 * kHalf;
    using Word = decltype(Group::loadWords(nullptr, nullptr, 0));
    struct State {
        typename Group::State low, high;
    };
    struct Words {
        Word low, high;
    };

    ADPCMDEC_LANE_FN static State load(const Channel *ch) { return {Group::load(ch), Group::load(ch + kHalf)}; }
    ADPCMDEC_LANE_FN static void store(const State &v, Channel *ch) {
        Group::store(v.low, ch);
        Group::store(v.high, ch + kHalf);
    }
    ADPCMDEC_LANE_FN static Words loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return {Group::loadWords(in, at, step), Group::loadWords(in, at + kHalf, step)};
    }
    ADPCMDEC_LANE_FN static void decode(State &v, const Words &w, int16_t *const *out) {
        Group::decode(v.low, w.low, out);
        Group::decode(v.high, w.high, out + kHalf / Layout::Lanes::channels);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET
#endif
// and the end of the target's names.
// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// The kernel, in the SSE4.1 target's names:
// ---- src/engine/x86/sse41_begin.h ----
// Names the SSE4.1 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (sse41), its register (__m128i)
// and intrinsic prefix (_mm_), and the target attribute of every function
// with vector instructions (SSE4.1 implies SSSE3's pshufb). No include
// guard: each SSE4.1 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_SSE41_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET sse41
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_SSE41_PATHS
#if ADPCMDEC_WASM_SIMD_BUILD
// WebAssembly: the whole module is built for SIMD; there is no x86 target.
#define ADPCMDEC_LANE_TARGET
#else
#define ADPCMDEC_LANE_TARGET __attribute__((target("sse4.1")))
#endif
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m128i
#define ADPCMDEC_X86(op) _mm_##op
#define ADPCMDEC_X86_SI(op) _mm_##op##_si128

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::sse41 {

// The index is kept clamped, times 16, in the low 16 bits of each lane,
// biased by kIndexBias so that its top, 16 * 88, is the largest signed
// 16-bit value: a signed saturating add of the adjustment (times 16) stops
// at 88 and a maximum with the bias keeps it from going below 0. Two
// operations on the serial chain, where clamping the stored index and
// adding took four (two cycles each on AMD Zen 5, whose simple vector
// integer operations take two); and the index times 16 plus the code is the
// step's table entry, with the bias taken off in the address.
inline constexpr int32_t kIndexBias = INT16_MAX - 16 * kDviMaxIndex;

// The difference of each clamped index and code split in two halves that
// each fit 16 bits, the first in the low and the second in the high 16 bits
// of an entry: saturating adds of the two halves, one after the other, give
// the saturated sum (once the first saturates, the second, of the same sign,
// keeps it there). Two operations on the sample's chain, where the add and
// the clamp took three.
inline constexpr std::array<uint32_t, 16 * (kDviMaxIndex + 1)> kDiffHalves = [] {
    std::array<uint32_t, 16 * (kDviMaxIndex + 1)> t{};
    for (std::size_t k = 0; k < t.size(); ++k) {
        const int32_t diff = DviADPCM_DiffTable[k];
        const int32_t first = diff >> 1, second = diff - first;
        t[k] = static_cast<uint16_t>(first) | uint32_t{static_cast<uint16_t>(second)} << 16;
    }
    return t;
}();
static_assert(kDiffHalves[16 * 88 + 7] == (30718u | 30718u << 16) && kDiffHalves[16 * 88 + 15] == 0x8802'8802u);

// kDiffHalves entries for the four lanes, by each lane's biased index times
// 16 plus its code: two 64-bit extracts and four scalar loads.
ADPCMDEC_LANE_FN Vec::Reg lookUpDiffHalves(Vec::Reg keys) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(keys));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(keys, 1));
    // The bias comes off in the address.
    const uint32_t *table = kDiffHalves.data();
    const auto at = [table](uint64_t key) {
        return static_cast<int32_t>(table[static_cast<std::ptrdiff_t>(key) - std::ptrdiff_t{kIndexBias}]);
    };
    return _mm_setr_epi32(at(static_cast<uint32_t>(low)), at(low >> 32), at(static_cast<uint32_t>(high)),
                          at(high >> 32));
}

// The index adjustment plus one, times 16, by code, for a byte lookup
// whose other three bytes pick entry 0, which is 0 (code 0's adjustment,
// -1, plus one): each lane reads its value zero-extended. The minus 16 is
// off the serial path.
inline constexpr std::array<uint8_t, 16> kAdjustmentPlusOne = [] {
    std::array<uint8_t, 16> t{};
    for (unsigned c = 0; c < 16; ++c) t[c] = static_cast<uint8_t>(16 * (DviADPCM_IndexTable[c] + 1));
    return t;
}();
static_assert(kAdjustmentPlusOne[0] == 0 && kAdjustmentPlusOne[7] == 144);

// Each lane's values in its low 16 bits, the high ones 0.
struct DviRegisters {
    Vec::Reg index;       // clamped, times 16, plus kIndexBias
    Vec::Reg sample;      // as unsigned 16 bits
    Vec::Reg usedIndex;   // the index that the last step used
    Vec::Reg adjustment;  // that step's adjustment times 16, signed 16 bits: the record's index is their sum
};

// DviADPCM_DecodeNibble in four lanes for the code at bit `shift`.
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg dviStep(DviRegisters &v, Vec::Reg words) {
    const Vec::Reg low16 = Vec::set1(0xFFFF);
    const Vec::Reg code = Vec::nibble<shift>(words);
    const Vec::Reg adjustment =
        _mm_sub_epi16(Vec::lookUpBytes(Vec::byteTable(kAdjustmentPlusOne), code), Vec::set1(16));
    const Vec::Reg halves = lookUpDiffHalves(Vec::add(v.index, code));
    v.sample = _mm_adds_epi16(_mm_adds_epi16(v.sample, Vec::bitAnd(halves, low16)), Vec::shiftRight<16>(halves));
    v.usedIndex = v.index;
    v.adjustment = adjustment;
    v.index = _mm_max_epi16(_mm_adds_epi16(v.index, adjustment), Vec::set1(kIndexBias));
    return v.sample;
}

// What both layouts share: the lanes' registers and the eight codes of a
// word, low nibble of each byte first, packed by pairs of steps.
template <class Layout>
struct DviKernelBase : LaneKernel<Layout> {
    using State = DviRegisters;
    using LaneKernel<Layout>::kLanes;

    ADPCMDEC_LANE_FN static void store(const DviRegisters &r, DviADPCM_ChannelState *ch) {
        int32_t used[kLanes], adjustment[kLanes], sample[kLanes];
        Vec::storeInts(used, r.usedIndex);
        Vec::storeInts(adjustment, r.adjustment);
        Vec::storeInts(sample, r.sample);
        for (unsigned lane = 0; lane < kLanes; ++lane)
            ch[lane] = {(used[lane] - kIndexBias + static_cast<int16_t>(adjustment[lane])) / 16,
                        static_cast<int16_t>(sample[lane])};
    }
    ADPCMDEC_LANE_FN static DviRegisters load(const DviADPCM_ChannelState *ch) {
        int32_t index[kLanes], adjustment[kLanes], sample[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const int32_t clamped = clampDviIndex(ch[lane].index);
            index[lane] = 16 * clamped + kIndexBias;
            // What the stored index adds to its clamped value (at most 255 - 88).
            adjustment[lane] = static_cast<uint16_t>(16 * (ch[lane].index - clamped));
            sample[lane] = static_cast<uint16_t>(ch[lane].sample);
        }
        const Vec::Reg i = Vec::loadInts(index);
        return {i, Vec::loadInts(sample), i, Vec::loadInts(adjustment)};
    }

    // The steps in order (a braced list is evaluated left to right).
    ADPCMDEC_LANE_FN static void pairsOfSteps(DviRegisters &v, Vec::Reg word, Vec::Reg (&p)[4]) {
        const Vec::Reg s[8] = {dviStep<0>(v, word),  dviStep<4>(v, word),  dviStep<8>(v, word),  dviStep<12>(v, word),
                               dviStep<16>(v, word), dviStep<20>(v, word), dviStep<24>(v, word), dviStep<28>(v, word)};
        // A sample's high 16 bits are 0: the unsigned pack keeps its 16 bits.
        for (unsigned k = 0; k < 4; ++k) p[k] = _mm_packus_epi32(s[2 * k], s[2 * k + 1]);
    }
};

template <class Layout>
struct DviKernel;

template <>
struct DviKernel<DviMonoLayout> : DviKernelBase<DviMonoLayout> {
    ADPCMDEC_LANE_FN static void decode(DviRegisters &v, Vec::Reg word, int16_t *const *out) {
        Vec::Reg p[4];
        pairsOfSteps(v, word, p);
        storeMonoSteps(p[0], p[1], p[2], p[3], out);
    }
};

template <>
struct DviKernel<DviStereoLayout> : DviKernelBase<DviStereoLayout> {
    ADPCMDEC_LANE_FN static void decode(DviRegisters &v, Vec::Reg word, int16_t *const *out) {
        Vec::Reg p[4];
        pairsOfSteps(v, word, p);
        storeStereoSteps(p[0], p[1], out);
        // The upper two bytes of each channel's codes: samples 8-15 of the unit.
        storeStereoSteps(p[2], p[3], out, 8);
    }
};

}  // namespace adpcmdec_vorn::sse41
#endif

// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// Whether this build has the AVX2 code, in the target's names:
// ---- src/engine/x86/avx2_begin.h ----
// Names the AVX2 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (avx2), its register (__m256i)
// and intrinsic prefix (_mm256_), and the target attribute of every function
// with vector instructions. No include guard: each AVX2 kernel file
// includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET avx2
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_AVX2_PATHS
#define ADPCMDEC_LANE_TARGET __attribute__((target("avx2")))
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m256i
#define ADPCMDEC_X86(op) _mm256_##op
#define ADPCMDEC_X86_SI(op) _mm256_##op##_si256

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::avx2 {

template <class Layout_>
struct DviDriver {
    using Layout = Layout_;
    using Lanes = typename Layout::Lanes;
    using Two = LaneDriver<TwoGroups<sse41::DviKernel<Layout>>>;
    using One = LaneDriver<sse41::DviKernel<Layout>>;
    static constexpr unsigned kLanes = Two::kLanes;
    static constexpr unsigned kHalf = One::kLanes;
    static_assert(kLanes == 2 * kHalf);

    ADPCMDEC_LANE_TARGET static void run(typename Lanes::Channel (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words,
                                         int16_t *(&out)[kLanes / Lanes::channels]) {
        // The upper lanes repeat the last block of the lower ones.
        if (lo.at[kHalf] != lo.at[kHalf - Lanes::channels]) {
            Two::run(ch, in, lo, words, out);
            return;
        }
        typename Lanes::Channel half[kHalf];
        LaneOffsets<kHalf> halfAt;
        int16_t *halfOut[kHalf / Lanes::channels];
        for (unsigned lane = 0; lane < kHalf; ++lane) {
            half[lane] = ch[lane];
            halfAt.at[lane] = lo.at[lane];
        }
        for (unsigned k = 0; k < kHalf / Lanes::channels; ++k) halfOut[k] = out[k];
        One::run(half, in, halfAt, words, halfOut);
        for (unsigned lane = 0; lane < kLanes; ++lane)
            ch[lane] = half[lane < kHalf ? lane : kHalf - Lanes::channels + lane % Lanes::channels];
    }
};

}  // namespace adpcmdec_vorn::avx2

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::avx2, Dvi, avx2::DviDriver<Layout>);

}  // namespace adpcmdec_vorn
#endif

// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// ---- src/msadpcm/ms_blocks_sse41.cpp ----
// Microsoft ADPCM in the four SSE4.1 lanes: the x86 kernel (ms_lanes_x86.h)
// in 128-bit registers.
// The kernel for SSE4.1: the target's names,
// ---- src/engine/x86/sse41_begin.h ----
// Names the SSE4.1 target for the x86 kernel text that follows, up to
// target_end.h: its namespace and back-end (sse41), its register (__m128i)
// and intrinsic prefix (_mm_), and the target attribute of every function
// with vector instructions (SSE4.1 implies SSSE3's pshufb). No include
// guard: each SSE4.1 kernel file includes it.
#include <array>
#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_SSE41_PATHS
#include <immintrin.h>
#endif

#define ADPCMDEC_X86_TARGET sse41
#define ADPCMDEC_X86_BUILT ADPCMDEC_HAVE_SSE41_PATHS
#if ADPCMDEC_WASM_SIMD_BUILD
// WebAssembly: the whole module is built for SIMD; there is no x86 target.
#define ADPCMDEC_LANE_TARGET
#else
#define ADPCMDEC_LANE_TARGET __attribute__((target("sse4.1")))
#endif
#define ADPCMDEC_LANE_FN ADPCMDEC_LANE_TARGET __attribute__((always_inline)) inline
#define ADPCMDEC_X86_REG __m128i
#define ADPCMDEC_X86(op) _mm_##op
#define ADPCMDEC_X86_SI(op) _mm_##op##_si128
// the kernel text,
// ---- src/msadpcm/ms_lanes_x86.h ----
// Microsoft ADPCM in x86 lanes, for every width: included by each x86
// kernel file between its target's begin and end headers (so once per
// target, in the target's namespace), and written against the target's
// Vec (engine/x86/x86_lanes.h).
//
// The channel state of the lanes: sample1 in the low and sample2 in the
// high 16 bits of one lane (so that pmaddwd forms the prediction sum, with
// the same 32-bit wrap as the scalar step), the coefficients likewise, and
// delta. `last` holds sample1 once more, saturated and packed into words
// 0-3 (of each 128-bit part): the form in which a step's new sample comes
// out.
//
// No include guard: included once per target.
#include <cstdint>


#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct MsRegisters {
    Vec::Reg samples, coefs, delta, last;
};

// MSADPCM_DecodeNibble in every lane for the code at bit `shift`; returns
// the new samples packed as in `last`.
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStep(MsRegisters &v, Vec::Reg words) {
    // The code as 0..15 and as -8..7; each width uses one or both.
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    // The shift rounds toward minus infinity, as the scalar step does.
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    // Saturating to int16 by packing, and interleaving with the previous
    // sample, gives the next (sample1, sample2) lanes: one instruction
    // shorter on the serial path than a 32-bit clamp and a blend.
    const Vec::Reg sample = Vec::packSaturated(Vec::add(prediction, Vec::mul(code, v.delta)), v.last);
    v.samples = Vec::unpackLow16(sample, v.last);
    v.last = sample;
    // The floor of 16 comes before the cut to 16 bits.
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    const Vec::Reg next = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    v.delta = Vec::bitAnd(next, Vec::set1(0xFFFF));
    return sample;
}

// Word 0 of each lane from `low`, word 1 from `high`. (The widths' own
// forms are called with arguments of the template's type, so that a build
// that has only 128-bit registers, WebAssembly, never looks the others up.)
template <class Reg>
ADPCMDEC_LANE_FN Reg msJoinWords(Reg low, Reg high) {
    if constexpr (sizeof(Reg) == 64)
        return _mm512_mask_blend_epi16(0xAAAAAAAAu, low, high);
    else if constexpr (sizeof(Reg) == 32)
        return _mm256_blend_epi16(low, high, 0xAA);
    else
        return _mm_blend_epi16(low, high, 0xAA);
}

// Whether any lane has a bit above bit 15 set.
template <class Reg>
ADPCMDEC_LANE_FN bool msAnyBeyond16Bits(Reg r) {
    const Reg high = Vec::set1(static_cast<int32_t>(0xFFFF0000u));
    if constexpr (sizeof(Reg) == 64)
        return _mm512_test_epi32_mask(r, high) != 0;
    else if constexpr (sizeof(Reg) == 32)
        return !_mm256_testz_si256(r, high);
    else
        return !_mm_testz_si128(r, high);
}

// The step as msStep, with neither the saturation nor the cut of the delta
// on the serial path: a sample within 16 bits needs no saturating, and a
// delta below 65536 no cut, so the new sample joins the old sample1 by a
// blend of words, and the delta chain ends at the floor. `beyond` collects
// in bits 16-31 whether any lane's sample or delta needed either; a caller
// that finds one decodes the word again from its start with msStep. Both
// chains are two vector operations shorter (on Zen 5, where a simple one
// takes two cycles, four cycles).
template <int shift>
ADPCMDEC_LANE_FN Vec::Reg msStepWithin16Bits(MsRegisters &v, Vec::Reg words, Vec::Reg &beyond) {
    const Vec::Reg nibble = Vec::nibble<shift>(words);
    const Vec::Reg code = Vec::signedCode<shift>(words, nibble);
    const Vec::Reg prediction = Vec::shiftRightSigned<8>(Vec::mulAddPairs(v.samples, v.coefs));
    const Vec::Reg sample = Vec::add(prediction, Vec::mul(code, v.delta));
    v.samples = msJoinWords(sample, Vec::shiftLeft<16>(v.samples));
    v.last = Vec::packSaturated(sample, sample);
    const Vec::Reg adapt = Vec::lookUpByCode<MSADPCM_AdaptTable, shift>(words, nibble, code);
    v.delta = Vec::max(Vec::shiftRight<8>(Vec::mul(v.delta, adapt)), Vec::set1(16));
    beyond = Vec::bitOr(beyond, Vec::bitOr(Vec::add(sample, Vec::set1(0x8000)), v.delta));
    return v.last;
}

// What both layouts share: the lanes' registers.
template <class Layout>
struct MsKernelBase : LaneKernel<Layout> {
    using State = MsRegisters;
    using LaneKernel<Layout>::kLanes;

    ADPCMDEC_LANE_FN static MsRegisters load(const MSADPCM_ChannelState *ch) {
        const auto v = MsLaneValues<kLanes>::of(ch);
        const Vec::Reg pairs = Vec::loadInts(v.samples);
        const Vec::Reg sample1 = Vec::shiftRightSigned<16>(Vec::shiftLeft<16>(pairs));
        return {pairs, Vec::loadInts(v.coefs), Vec::loadInts(v.delta), Vec::packSaturated(sample1, sample1)};
    }

    ADPCMDEC_LANE_FN static void store(const MsRegisters &r, MSADPCM_ChannelState *ch) {
        MsLaneValues<kLanes> v;
        Vec::storeInts(v.samples, r.samples);
        Vec::storeInts(v.delta, r.delta);
        v.to(ch);
    }
};

template <class Layout>
struct MsKernel;

template <>
struct MsKernel<MsMonoLayout> : MsKernelBase<MsMonoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg word, int16_t *const *out) {
        // High nibble of each byte first; the steps in order (a braced list
        // is evaluated left to right).
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[8] = {msStepWithin16Bits<4>(v, word, beyond),  msStepWithin16Bits<0>(v, word, beyond),
                         msStepWithin16Bits<12>(v, word, beyond), msStepWithin16Bits<8>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<16>(v, word, beyond),
                         msStepWithin16Bits<28>(v, word, beyond), msStepWithin16Bits<24>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[8] = {msStep<4>(v, word),  msStep<0>(v, word),  msStep<12>(v, word), msStep<8>(v, word),
                                   msStep<20>(v, word), msStep<16>(v, word), msStep<28>(v, word), msStep<24>(v, word)};
            for (unsigned k = 0; k < 8; ++k) s[k] = e[k];
        }
        storeMonoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), joinSteps(s[4], s[5]), joinSteps(s[6], s[7]), out);
    }
};

template <>
struct MsKernel<MsStereoLayout> : MsKernelBase<MsStereoLayout> {
    ADPCMDEC_LANE_FN static void decode(MsRegisters &v, Vec::Reg loaded, int16_t *const *out) {
        // Both lanes of a block read the same bytes; in the right lanes the
        // right code (bits 0-3 of each byte) moves up to where the left one
        // sits (bits 4-7).
        const Vec::Reg word = Vec::oddLanesUp4(loaded);
        const MsRegisters start = v;
        Vec::Reg beyond = Vec::set1(0);
        Vec::Reg s[4] = {msStepWithin16Bits<4>(v, word, beyond), msStepWithin16Bits<12>(v, word, beyond),
                         msStepWithin16Bits<20>(v, word, beyond), msStepWithin16Bits<28>(v, word, beyond)};
        if (ADPCMDEC_RARELY(msAnyBeyond16Bits(beyond))) {
            v = start;
            const Vec::Reg e[4] = {msStep<4>(v, word), msStep<12>(v, word), msStep<20>(v, word), msStep<28>(v, word)};
            for (unsigned k = 0; k < 4; ++k) s[k] = e[k];
        }
        storeStereoSteps(joinSteps(s[0], s[1]), joinSteps(s[2], s[3]), out);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET

namespace adpcmdec_vorn {

ADPCMDEC_LANE_ROW(BackEnd::ADPCMDEC_X86_TARGET, Ms,
                  ADPCMDEC_X86_TARGET::LaneDriver<ADPCMDEC_X86_TARGET::MsKernel<Layout>>);

}  // namespace adpcmdec_vorn
#endif
// and the end of the names.
// ---- src/engine/x86/target_end.h ----
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
// ---- src/imaadpcm/dvi_blocks_sse41.cpp ----
// IMA ADPCM in the four SSE4.1 lanes: one group of the x86 lanes
// (dvi_lanes_x86.h).

#if ADPCMDEC_HAVE_SSE41_PATHS
namespace adpcmdec_vorn {
ADPCMDEC_LANE_ROW(BackEnd::sse41, Dvi, sse41::LaneDriver<sse41::DviKernel<Layout>>);
}  // namespace adpcmdec_vorn
#endif
// ---- src/msadpcm/ms_blocks_neon.cpp ----
// Microsoft ADPCM in NEON lanes (engine/neon/neon_lanes.h): groups of four
// 32-bit lanes, on aarch64 two of them in lockstep where a call has the
// blocks, so that two independent serial chains overlap.
// The prediction sum is formed by a widening multiply and multiply-add of
// the 16-bit samples and coefficients, which wraps at 32 bits as the scalar
// step does; the narrowing that saturates gives the new 16-bit sample.
#include <array>

// Every other header comes first: what follows compiles for NEON,
// ---- src/engine/neon/neon_begin.h ----
// Opens the NEON part of a kernel file, which neon_end.h closes: on 32-bit
// ARM builds that ask the processor at set-up (back_end_builds.h), the code
// between them compiles for NEON, and only that code, also when the files
// are joined into one (dist/). Include every other project header before
// this one, so that no code the portable paths share is compiled inside.
// No include guard: each NEON kernel file includes it.

#if ADPCMDEC_NEON_ASKED_AT_SETUP
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#endif
// these helpers too.
// ---- src/engine/neon/neon_lanes.h ----
// Shared pieces of the NEON lane-group drivers (engine/lane_groups.h), for
// the back-end table's rows "neon" and "neon-narrow": eight 16-bit lanes for
// IMA ADPCM; for Microsoft ADPCM, whose prediction sum needs 32 bits, two
// registers of four 32-bit lanes in lockstep (one on 32-bit ARM, and in the
// narrow row). Little-endian only: the lanes take the stream's bytes in
// memory order.
//
// Included by the NEON kernel files right after neon_begin.h, so that these
// helpers compile for NEON where set-up asks the processor for it.

#include <cstdint>
#include <cstring>


#if ADPCMDEC_HAVE_NEON_PATHS
#include <arm_neon.h>

namespace adpcmdec_vorn::neon {

inline constexpr unsigned kLanes = 8;

// Four bytes at `p`, in the low half of a register; the high half is zero.
[[gnu::always_inline]] inline uint8x8_t loadLow4(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return vcreate_u8(w);
}

// Four 32-bit code words, one from each pointer.
[[gnu::always_inline]] inline uint32x4_t loadWords4(const uint8_t *p0, const uint8_t *p1, const uint8_t *p2,
                                                    const uint8_t *p3) {
    uint32_t w[4];
    std::memcpy(&w[0], p0, 4);
    std::memcpy(&w[1], p1, 4);
    std::memcpy(&w[2], p2, 4);
    std::memcpy(&w[3], p3, 4);
    return vld1q_u32(w);
}

// Eight rows of eight bytes (one a lane) to eight columns: column b holds
// byte b of every lane, in lane order.
[[gnu::always_inline]] inline void transposeBytes(uint8x8_t (&r)[8]) {
    const uint8x8x2_t a0 = vtrn_u8(r[0], r[1]), a1 = vtrn_u8(r[2], r[3]);
    const uint8x8x2_t a2 = vtrn_u8(r[4], r[5]), a3 = vtrn_u8(r[6], r[7]);
    const uint16x4x2_t b0 = vtrn_u16(vreinterpret_u16_u8(a0.val[0]), vreinterpret_u16_u8(a1.val[0]));
    const uint16x4x2_t b1 = vtrn_u16(vreinterpret_u16_u8(a0.val[1]), vreinterpret_u16_u8(a1.val[1]));
    const uint16x4x2_t b2 = vtrn_u16(vreinterpret_u16_u8(a2.val[0]), vreinterpret_u16_u8(a3.val[0]));
    const uint16x4x2_t b3 = vtrn_u16(vreinterpret_u16_u8(a2.val[1]), vreinterpret_u16_u8(a3.val[1]));
    const uint32x2x2_t c0 = vtrn_u32(vreinterpret_u32_u16(b0.val[0]), vreinterpret_u32_u16(b2.val[0]));
    const uint32x2x2_t c1 = vtrn_u32(vreinterpret_u32_u16(b1.val[0]), vreinterpret_u32_u16(b3.val[0]));
    const uint32x2x2_t c2 = vtrn_u32(vreinterpret_u32_u16(b0.val[1]), vreinterpret_u32_u16(b2.val[1]));
    const uint32x2x2_t c3 = vtrn_u32(vreinterpret_u32_u16(b1.val[1]), vreinterpret_u32_u16(b3.val[1]));
    r[0] = vreinterpret_u8_u32(c0.val[0]);
    r[1] = vreinterpret_u8_u32(c1.val[0]);
    r[2] = vreinterpret_u8_u32(c2.val[0]);
    r[3] = vreinterpret_u8_u32(c3.val[0]);
    r[4] = vreinterpret_u8_u32(c0.val[1]);
    r[5] = vreinterpret_u8_u32(c1.val[1]);
    r[6] = vreinterpret_u8_u32(c2.val[1]);
    r[7] = vreinterpret_u8_u32(c3.val[1]);
}

// Four steps whose 32-bit elements are the stereo sample pairs of four
// blocks, to four consecutive pairs at each block's output.
[[gnu::always_inline]] inline void storePairSteps(int16x8_t s0, int16x8_t s1, int16x8_t s2, int16x8_t s3, int16_t *o0,
                                                  int16_t *o1, int16_t *o2, int16_t *o3) {
    const uint32x4x2_t t01 = vtrnq_u32(vreinterpretq_u32_s16(s0), vreinterpretq_u32_s16(s1));
    const uint32x4x2_t t23 = vtrnq_u32(vreinterpretq_u32_s16(s2), vreinterpretq_u32_s16(s3));
    vst1q_s16(o0, vreinterpretq_s16_u32(vcombine_u32(vget_low_u32(t01.val[0]), vget_low_u32(t23.val[0]))));
    vst1q_s16(o1, vreinterpretq_s16_u32(vcombine_u32(vget_low_u32(t01.val[1]), vget_low_u32(t23.val[1]))));
    vst1q_s16(o2, vreinterpretq_s16_u32(vcombine_u32(vget_high_u32(t01.val[0]), vget_high_u32(t23.val[0]))));
    vst1q_s16(o3, vreinterpretq_s16_u32(vcombine_u32(vget_high_u32(t01.val[1]), vget_high_u32(t23.val[1]))));
}

}  // namespace adpcmdec_vorn::neon

#endif  // ADPCMDEC_HAVE_NEON_PATHS

#if ADPCMDEC_HAVE_NEON_PATHS

namespace adpcmdec_vorn {
namespace neon {
namespace {

constexpr unsigned kGroupLanes = 4;

// The adaptation table for a byte table lookup by the signed code e
// (-8..7): byte e + 8 holds the low byte of the entry for code e & 15, byte
// e + 24 its high byte. A lane's index bytes are e + 8, e + 24 and two
// out-of-range bytes, so the lookup yields the entry zero-extended to 32 bits.
constexpr std::array<uint8_t, 32> adaptBytes() {
    std::array<uint8_t, 32> t{};
    for (unsigned p = 0; p < 16; ++p) {
        const auto entry = static_cast<uint16_t>(MSADPCM_AdaptTable[p ^ 8u]);
        t[p] = static_cast<uint8_t>(entry & 0xFFu);
        t[16 + p] = static_cast<uint8_t>(entry >> 8);
    }
    return t;
}
constexpr std::array<uint8_t, 32> kAdaptBytes = adaptBytes();
// e * 0x0101 plus this is, byte by byte: e + 8, e + 24, 0xFF, 0xFF.
constexpr int32_t kAdaptIndexBase = -0x10000 + 0x1808;

struct AdaptTable {
#if defined(__aarch64__)
    uint8x16x2_t bytes;
#else
    uint8x8x4_t bytes;
#endif
};

inline AdaptTable loadAdaptTable() {
    AdaptTable t;
#if defined(__aarch64__)
    t.bytes.val[0] = vld1q_u8(kAdaptBytes.data());
    t.bytes.val[1] = vld1q_u8(kAdaptBytes.data() + 16);
#else
    for (unsigned k = 0; k < 4; ++k) t.bytes.val[k] = vld1_u8(kAdaptBytes.data() + 8 * k);
#endif
    return t;
}

[[gnu::always_inline]] inline uint32x4_t lookupAdapt(const AdaptTable &t, int32x4_t code) {
    const uint8x16_t index = vreinterpretq_u8_s32(vmlaq_n_s32(vdupq_n_s32(kAdaptIndexBase), code, 0x0101));
#if defined(__aarch64__)
    return vreinterpretq_u32_u8(vqtbl2q_u8(t.bytes, index));
#else
    return vreinterpretq_u32_u8(
        vcombine_u8(vtbl4_u8(t.bytes, vget_low_u8(index)), vtbl4_u8(t.bytes, vget_high_u8(index))));
#endif
}

struct MsGroupRegisters {
    int16x4_t sample1, sample2, coef1, coef2;
    uint32x4_t delta;  // 0..65535
};

template <unsigned kGroups>
struct MsRegisters {
    MsGroupRegisters g[kGroups];
};

// MSADPCM_DecodeNibble in four lanes; `code` holds the signed code, -8..7.
[[gnu::always_inline]] inline int16x4_t msStep(MsGroupRegisters &v, const AdaptTable &t, int32x4_t code) {
    const int32x4_t sum = vmlal_s16(vmull_s16(v.sample1, v.coef1), v.sample2, v.coef2);
    // The arithmetic shift rounds toward minus infinity; the product of the
    // code and delta (at most 8 * 65535) cannot overflow the addition.
    const int32x4_t wide = vmlaq_s32(vshrq_n_s32(sum, 8), code, vreinterpretq_s32_u32(v.delta));
    const int16x4_t sample = vqmovn_s32(wide);
    v.sample2 = v.sample1;
    v.sample1 = sample;
    // The floor of 16 before the cut to 16 bits.
    const uint32x4_t next = vshrq_n_u32(vmulq_u32(v.delta, lookupAdapt(t, code)), 8);
    v.delta = vandq_u32(vmaxq_u32(next, vdupq_n_u32(16)), vdupq_n_u32(0xFFFF));
    return sample;
}

// The 4-bit code at bit `shift` of each lane's word, as a signed number.
template <int shift>
[[gnu::always_inline]] inline int32x4_t signedCode(uint32x4_t words) {
    return vshrq_n_s32(vshlq_n_s32(vreinterpretq_s32_u32(words), 28 - shift), 28);
}

template <unsigned kGroups, unsigned kLanes = kGroups *kGroupLanes>
inline MsRegisters<kGroups> loadRegisters(const MSADPCM_ChannelState (&ch)[kLanes]) {
    int16_t s1[kLanes], s2[kLanes], c1[kLanes], c2[kLanes];
    uint32_t delta[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        s1[lane] = ch[lane].sample1;
        s2[lane] = ch[lane].sample2;
        c1[lane] = ch[lane].coef1;
        c2[lane] = ch[lane].coef2;
        delta[lane] = ch[lane].delta;
    }
    MsRegisters<kGroups> v;
    for (unsigned g = 0; g < kGroups; ++g) {
        const unsigned at = g * kGroupLanes;
        v.g[g] = {vld1_s16(s1 + at), vld1_s16(s2 + at), vld1_s16(c1 + at), vld1_s16(c2 + at), vld1q_u32(delta + at)};
    }
    return v;
}

// Back into the records; the coefficients do not change within a block.
template <unsigned kGroups, unsigned kLanes>
inline void storeRegisters(const MsRegisters<kGroups> &v, MSADPCM_ChannelState (&ch)[kLanes]) {
    int16_t s1[kLanes], s2[kLanes];
    uint32_t delta[kLanes];
    for (unsigned g = 0; g < kGroups; ++g) {
        const unsigned at = g * kGroupLanes;
        vst1_s16(s1 + at, v.g[g].sample1);
        vst1_s16(s2 + at, v.g[g].sample2);
        vst1q_u32(delta + at, v.g[g].delta);
    }
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        ch[lane].sample1 = s1[lane];
        ch[lane].sample2 = s2[lane];
        ch[lane].delta = static_cast<uint16_t>(delta[lane]);
    }
}

// The code words of the lanes of both groups.
template <unsigned kGroups>
[[gnu::always_inline]] inline void loadGroupWords(const uint8_t *const *p, uint32_t offset, uint32x4_t (&w)[kGroups]) {
    for (unsigned g = 0; g < kGroups; ++g) {
        const unsigned at = g * kGroupLanes;
        w[g] = loadWords4(p[at] + offset, p[at + 1] + offset, p[at + 2] + offset, p[at + 3] + offset);
    }
}

// One step of both groups for the code at bit `shift`.
template <int shift, unsigned kGroups>
[[gnu::always_inline]] inline void stepGroups(MsRegisters<kGroups> &v, const AdaptTable &t,
                                              const uint32x4_t (&w)[kGroups], int16x4_t (&s)[kGroups]) {
    for (unsigned g = 0; g < kGroups; ++g) s[g] = msStep(v.g[g], t, signedCode<shift>(w[g]));
}

// Four steps of four mono lanes to four consecutive samples of each, by a
// transpose of 16-bit, then 32-bit elements. (GCC spills the register tuple
// of vst4_lane.)
[[gnu::always_inline]] inline void storeMonoSteps(int16x4_t s0, int16x4_t s1, int16x4_t s2, int16x4_t s3,
                                                  int16_t *const *o) {
    const int16x4x2_t t01 = vtrn_s16(s0, s1), t23 = vtrn_s16(s2, s3);
    const int32x2x2_t even = vtrn_s32(vreinterpret_s32_s16(t01.val[0]), vreinterpret_s32_s16(t23.val[0]));
    const int32x2x2_t odd = vtrn_s32(vreinterpret_s32_s16(t01.val[1]), vreinterpret_s32_s16(t23.val[1]));
    vst1_s16(o[0], vreinterpret_s16_s32(even.val[0]));
    vst1_s16(o[1], vreinterpret_s16_s32(odd.val[0]));
    vst1_s16(o[2], vreinterpret_s16_s32(even.val[1]));
    vst1_s16(o[3], vreinterpret_s16_s32(odd.val[1]));
}

}  // namespace

template <class Layout, unsigned kGroups>
struct MsDriver;

template <unsigned kGroups>
struct MsDriver<MsMonoLayout, kGroups> {
    using Layout = MsMonoLayout;
    static constexpr unsigned kLanes = kGroups * kGroupLanes;

    static void run(MSADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes]) {
        // Local copies stay in registers; the caller's array would be
        // written back after every store of samples.
        int16_t *out[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) out[lane] = to[lane];
        const AdaptTable t = loadAdaptTable();
        MsRegisters<kGroups> v = loadRegisters<kGroups>(ch);
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) p[lane] = in + lo.at[lane];
        for (uint32_t w = 0; w < words; ++w) {
            uint32x4_t word[kGroups];
            loadGroupWords(p, 4 * w, word);
            // High nibble of each byte first.
            int16x4_t s[8][kGroups];
            stepGroups<4>(v, t, word, s[0]);
            stepGroups<0>(v, t, word, s[1]);
            stepGroups<12>(v, t, word, s[2]);
            stepGroups<8>(v, t, word, s[3]);
            stepGroups<20>(v, t, word, s[4]);
            stepGroups<16>(v, t, word, s[5]);
            stepGroups<28>(v, t, word, s[6]);
            stepGroups<24>(v, t, word, s[7]);
            for (unsigned g = 0; g < kGroups; ++g) {
                int16_t *const *o = out + g * kGroupLanes;
                storeMonoSteps(s[0][g], s[1][g], s[2][g], s[3][g], o);
                int16_t *const later[4] = {o[0] + 4, o[1] + 4, o[2] + 4, o[3] + 4};
                storeMonoSteps(s[4][g], s[5][g], s[6][g], s[7][g], later);
            }
            for (auto &o : out) o += 8;
        }
        storeRegisters(v, ch);
    }
};

// A group is two blocks: left, right, left, right. Both lanes of a block
// read the same bytes; the right lane's word moves up four bits, so that
// its code (bits 0-3 of each byte) sits where the left one does (4-7).
template <unsigned kGroups>
struct MsDriver<MsStereoLayout, kGroups> {
    using Layout = MsStereoLayout;
    static constexpr unsigned kLanes = kGroups * kGroupLanes;

    static void run(MSADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes / 2]) {
        int16_t *out[kLanes / 2];
        for (unsigned k = 0; k < kLanes / 2; ++k) out[k] = to[k];
        const AdaptTable t = loadAdaptTable();
        MsRegisters<kGroups> v = loadRegisters<kGroups>(ch);
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) p[lane] = in + lo.at[lane];
        const int32_t rightUp[4] = {0, 4, 0, 4};
        const int32x4_t align = vld1q_s32(rightUp);
        for (uint32_t w = 0; w < words; ++w) {
            uint32x4_t word[kGroups];
            loadGroupWords(p, 4 * w, word);
            for (auto &x : word) x = vshlq_u32(x, align);
            int16x4_t s[4][kGroups];
            stepGroups<4>(v, t, word, s[0]);
            stepGroups<12>(v, t, word, s[1]);
            stepGroups<20>(v, t, word, s[2]);
            stepGroups<28>(v, t, word, s[3]);
            for (unsigned g = 0; g < kGroups; ++g) {
                // Each left-right pair is one 32-bit element.
                const uint32x2x2_t t01 = vtrn_u32(vreinterpret_u32_s16(s[0][g]), vreinterpret_u32_s16(s[1][g]));
                const uint32x2x2_t t23 = vtrn_u32(vreinterpret_u32_s16(s[2][g]), vreinterpret_u32_s16(s[3][g]));
                vst1q_s16(out[2 * g], vreinterpretq_s16_u32(vcombine_u32(t01.val[0], t23.val[0])));
                vst1q_s16(out[2 * g + 1], vreinterpretq_s16_u32(vcombine_u32(t01.val[1], t23.val[1])));
            }
            for (auto &o : out) o += 8;
        }
        storeRegisters(v, ch);
    }
};

// 32-bit ARM has half the registers: two groups would spill, so its
// kernel runs one group, as the narrow one does.
#if defined(__aarch64__)
constexpr unsigned kFullGroups = 2;
#else
constexpr unsigned kFullGroups = 1;
#endif
}  // namespace neon

// The narrow row runs one group.
ADPCMDEC_LANE_ROW(BackEnd::neon, Ms, neon::MsDriver<Layout, neon::kFullGroups>);
ADPCMDEC_LANE_ROW(BackEnd::neonNarrow, Ms, neon::MsDriver<Layout, 1>);

}  // namespace adpcmdec_vorn

#endif  // ADPCMDEC_HAVE_NEON_PATHS

// ---- src/engine/neon/neon_end.h ----
// Closes the NEON part of a kernel file (neon_begin.h). No include guard.

#if ADPCMDEC_NEON_ASKED_AT_SETUP
#pragma GCC pop_options
#endif
// ---- src/imaadpcm/dvi_blocks_neon.cpp ----
// IMA ADPCM in eight NEON 16-bit lanes (engine/neon/neon_lanes.h). Everything a
// lane holds fits 16 bits: the sample, and the index (a header's byte, or a
// clamped index plus its adjustment). The difference does not (up to
// 61436): aarch64 looks up the step in byte tables held in registers and
// adds the difference's magnitude as an unsigned number with signed
// saturation (suqadd); 32-bit ARM, with half the registers, looks up the
// whole difference by scalar loads and saturates the sum from 32 bits.
//
// The narrow row's IMA lanes are four, for calls of a few channel-blocks (a
// host's 4 KiB buffer holds four of 2048-byte stereo blocks), which the
// eight 16-bit lanes would decode at the cost of eight.
#include <array>
#include <cstddef>
#include <cstring>

// Every other header comes first: what follows compiles for NEON,
// ---- src/engine/neon/neon_begin.h ----
// Opens the NEON part of a kernel file, which neon_end.h closes: on 32-bit
// ARM builds that ask the processor at set-up (back_end_builds.h), the code
// between them compiles for NEON, and only that code, also when the files
// are joined into one (dist/). Include every other project header before
// this one, so that no code the portable paths share is compiled inside.
// No include guard: each NEON kernel file includes it.

#if ADPCMDEC_NEON_ASKED_AT_SETUP
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#endif
// these helpers too.

#if ADPCMDEC_HAVE_NEON_PATHS

namespace adpcmdec_vorn {
namespace neon {
namespace {

// The index adjustment computed in the lanes: 2, 4, 6, 8 by the low two
// bits where bit 2 is set, else -1.
constexpr bool adjustmentIsArithmetic() {
    for (unsigned c = 0; c < 16; ++c) {
        const int expected = (c & 4u) != 0 ? 2 * static_cast<int>(c & 3u) + 2 : -1;
        if (DviADPCM_IndexTable[c] != expected) return false;
    }
    return true;
}
static_assert(adjustmentIsArithmetic());
#if defined(__aarch64__)
// The step table as two planes of bytes, low and high, for byte table
// lookups, padded to 96 entries (a 64- and a 32-byte table); indices are
// clamped before the lookup, so the padding is never read.
constexpr unsigned kPlaneBytes = 96;
constexpr std::array<uint8_t, kPlaneBytes> stepPlane(unsigned shift) {
    std::array<uint8_t, kPlaneBytes> plane{};
    for (unsigned i = 0; i < kPlaneBytes; ++i) {
        const unsigned step = static_cast<uint16_t>(DviADPCM_StepTable[i <= kDviMaxIndex ? i : kDviMaxIndex]);
        plane[i] = static_cast<uint8_t>(step >> shift);
    }
    return plane;
}
constexpr std::array<uint8_t, kPlaneBytes> kStepLow = stepPlane(0);
constexpr std::array<uint8_t, kPlaneBytes> kStepHigh = stepPlane(8);

// Steps up to entry 37 are below 256: the high plane is looked up from
// entry 32 on, and an index below 32 falls outside that table and gives 0.
static_assert(DviADPCM_StepTable[37] < 256);
#endif

// The tables a step reads from registers: on aarch64 the step table's
// planes; on 32-bit ARM, which looks up the difference by scalar loads
// (dviStep), the index adjustment by code.
struct StepPlanes {
#if defined(__aarch64__)
    uint8x16x4_t low0;   // low bytes of entries 0-63
    uint8x16x2_t low1;   // of entries 64-95
    uint8x16x4_t high1;  // high bytes of entries 32-95
#else
    int8x8x2_t adjust;
#endif
};

[[gnu::always_inline]] inline StepPlanes loadStepPlanes() {
    StepPlanes t;
#if defined(__aarch64__)
    for (unsigned k = 0; k < 4; ++k) {
        t.low0.val[k] = vld1q_u8(kStepLow.data() + 16 * k);
        t.high1.val[k] = vld1q_u8(kStepHigh.data() + 32 + 16 * k);
    }
    for (unsigned k = 0; k < 2; ++k) t.low1.val[k] = vld1q_u8(kStepLow.data() + 64 + 16 * k);
#else
    int8_t adjust[16];
    for (unsigned c = 0; c < 16; ++c) adjust[c] = static_cast<int8_t>(DviADPCM_IndexTable[c]);
    t.adjust = {{vld1_s8(adjust), vld1_s8(adjust + 8)}};
#endif
    return t;
}

// DviADPCM_StepTable[i] in each lane, for i within 0..88. Out-of-range table
// indices give 0 (tbl) or keep the lane (tbx), so each part of a plane takes
// the index minus the part's start.
#if defined(__aarch64__)
[[gnu::always_inline]] inline int16x8_t lookupStep(const StepPlanes &t, int16x8_t i) {
    const uint16x8_t i16 = vreinterpretq_u16_s16(i);
    const uint8x16_t both = vreinterpretq_u8_u16(vsliq_n_u16(i16, i16, 8));  // the index in both bytes
    const uint8x16_t low = vqtbx2q_u8(vqtbl4q_u8(t.low0, both), t.low1, vsubq_u8(both, vdupq_n_u8(64)));
    const uint8x16_t high = vqtbl4q_u8(t.high1, vsubq_u8(both, vdupq_n_u8(32)));
    return vreinterpretq_s16_u8(vtrn1q_u8(low, high));
}
#endif

struct DviRegisters {
    int16x8_t index;  // as stored: unclamped
    int16x8_t sample;
};

#if defined(__aarch64__)
using Codes = uint16x8_t;  // 0..15 a 16-bit lane
#else
using Codes = uint8x8_t;  // 0..15 a byte
#endif

// DviADPCM_DecodeNibble in eight lanes.
[[gnu::always_inline]] inline int16x8_t dviStep(DviRegisters &v, const StepPlanes &t, Codes code) {
    const int16x8_t i = vminq_s16(vmaxq_s16(v.index, vdupq_n_s16(0)), vdupq_n_s16(kDviMaxIndex));
#if defined(__aarch64__)
    const int16x8_t step = lookupStep(t, i);
    const int16x8_t bit0 = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(1)));
    const int16x8_t bit1 = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(2)));
    const int16x8_t bit2 = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(4)));
    const int16x8_t negative = vreinterpretq_s16_u16(vtstq_u16(code, vdupq_n_u16(8)));
    // Each term truncated on its own: (step & mask) >> k == (step >> k) & mask.
    const int16x8_t whole = vandq_s16(step, bit2);
    int16x8_t rest = vshrq_n_s16(step, 3);
    rest = vsraq_n_s16(rest, vandq_s16(step, bit1), 1);
    rest = vsraq_n_s16(rest, vandq_s16(step, bit0), 2);
    // The magnitude fits 16 unsigned bits. For negative codes, s - m is
    // ~(~s + m), and the saturation at the top of ~s + m is the one at the
    // bottom of s - m.
    const uint16x8_t magnitude = vreinterpretq_u16_s16(vaddq_s16(whole, rest));
    v.sample = veorq_s16(vuqaddq_s16(veorq_s16(v.sample, negative), magnitude), negative);
    const int16x8_t up = vmlaq_n_s16(vdupq_n_s16(2), vandq_s16(vreinterpretq_s16_u16(code), vdupq_n_s16(3)), 2);
    v.index = vaddq_s16(i, vbslq_s16(vreinterpretq_u16_s16(bit2), up, vdupq_n_s16(-1)));
#else
    // Sixteen registers cannot hold the step table's byte planes beside the
    // lanes: the whole difference comes from DviADPCM_DiffTable by scalar
    // loads, and the sum saturates from 32 bits.
    // Each entry moves to a core register and each difference straight
    // into its lane: through arrays on the stack, the stores and reloads
    // cost more than the lookups.
    (void)t;
    const uint16x8_t entry =
        vreinterpretq_u16_s16(vsliq_n_s16(vreinterpretq_s16_u16(vmovl_u8(code)), i, 4));  // 16 * i + code
    const int32_t *table = DviADPCM_DiffTable.data();
    int32x4_t low = vdupq_n_s32(0), high = vdupq_n_s32(0);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 0)], low, 0);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 1)], low, 1);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 2)], low, 2);
    low = vsetq_lane_s32(table[vgetq_lane_u16(entry, 3)], low, 3);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 4)], high, 0);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 5)], high, 1);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 6)], high, 2);
    high = vsetq_lane_s32(table[vgetq_lane_u16(entry, 7)], high, 3);
    low = vaddw_s16(low, vget_low_s16(v.sample));
    high = vaddw_s16(high, vget_high_s16(v.sample));
    v.sample = vcombine_s16(vqmovn_s32(low), vqmovn_s32(high));
    v.index = vaddw_s8(i, vtbl2_s8(t.adjust, vreinterpret_s8_u8(code)));
#endif
    return v.sample;
}

// The low and the high nibbles of a column of bytes, as dviStep takes them.
[[gnu::always_inline]] inline Codes lowCodes(uint8x8_t bytes) {
#if defined(__aarch64__)
    return vandq_u16(vmovl_u8(bytes), vdupq_n_u16(15));
#else
    return vand_u8(bytes, vdup_n_u8(15));
#endif
}
[[gnu::always_inline]] inline Codes highCodes(uint8x8_t bytes) {
#if defined(__aarch64__)
    return vshrq_n_u16(vmovl_u8(bytes), 4);
#else
    return vshr_n_u8(bytes, 4);
#endif
}

inline DviRegisters loadRegisters(const DviADPCM_ChannelState (&ch)[kLanes]) {
    int16_t index[kLanes], sample[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        index[lane] = static_cast<int16_t>(ch[lane].index);  // a header byte: 0..255
        sample[lane] = static_cast<int16_t>(ch[lane].sample);
    }
    return {vld1q_s16(index), vld1q_s16(sample)};
}

inline void storeRegisters(const DviRegisters &v, DviADPCM_ChannelState (&ch)[kLanes]) {
    int16_t index[kLanes], sample[kLanes];
    vst1q_s16(index, v.index);
    vst1q_s16(sample, v.sample);
    for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
}

// The codes of `columns` transposed bytes (engine/neon/neon_lanes.h), low nibble
// of each first: two steps a column, handed to `store` four at a time as
// soon as they are there, which keeps the registers free for the tables.
template <unsigned columns, class Store>
[[gnu::always_inline]] inline void decodeColumns(DviRegisters &v, const StepPlanes &t,
                                                 const uint8x8_t (&byteColumns)[8], Store store) {
    static_assert(columns % 2 == 0);
    for (unsigned b = 0; b < columns; b += 2) {
        int16x8_t s[4];
        s[0] = dviStep(v, t, lowCodes(byteColumns[b]));
        s[1] = dviStep(v, t, highCodes(byteColumns[b]));
        s[2] = dviStep(v, t, lowCodes(byteColumns[b + 1]));
        s[3] = dviStep(v, t, highCodes(byteColumns[b + 1]));
        store(s);
    }
}

// Four steps of eight mono lanes to four consecutive samples of each: a
// transpose of 16-bit, then 32-bit elements leaves lanes k and k + 4 in the
// halves of one register. (GCC spills the register tuple of vst4q_lane.)
// One count of samples written for all lanes, not eight moving pointers:
// GCC keeps eight pointers in vector registers, advances them there and
// moves them out through the stack for every store.
[[gnu::always_inline]] inline void storeMonoSteps(const int16x8_t (&s)[4], int16_t *const (&o)[kLanes], uint32_t &n) {
    const int16x8x2_t t01 = vtrnq_s16(s[0], s[1]), t23 = vtrnq_s16(s[2], s[3]);
    const int32x4x2_t even = vtrnq_s32(vreinterpretq_s32_s16(t01.val[0]), vreinterpretq_s32_s16(t23.val[0]));
    const int32x4x2_t odd = vtrnq_s32(vreinterpretq_s32_s16(t01.val[1]), vreinterpretq_s32_s16(t23.val[1]));
    const int16x8_t lanes[4] = {vreinterpretq_s16_s32(even.val[0]), vreinterpretq_s16_s32(odd.val[0]),
                                vreinterpretq_s16_s32(even.val[1]), vreinterpretq_s16_s32(odd.val[1])};
    for (unsigned k = 0; k < 4; ++k) {
        vst1_s16(o[k] + n, vget_low_s16(lanes[k]));
        vst1_s16(o[k + 4] + n, vget_high_s16(lanes[k]));
    }
    n += 4;
}

// Four steps of four stereo blocks (left, right lane pairs) to four
// consecutive sample pairs of each.
[[gnu::always_inline]] inline void storeStereoSteps(const int16x8_t (&s)[4], int16_t *(&o)[kLanes / 2]) {
    storePairSteps(s[0], s[1], s[2], s[3], o[0], o[1], o[2], o[3]);
    for (auto &p : o) p += 8;
}

}  // namespace

template <class Layout>
struct Driver;

// Two code words a lane at a time: eight bytes, 16 codes.
template <>
struct Driver<DviMonoLayout> {
    using Layout = DviMonoLayout;
    static constexpr unsigned kLanes = neon::kLanes;
    static_assert(Layout::Lanes::wordBytes == 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes]) {
        // Local copies stay in registers; the caller's array would be
        // written back after every store of samples.
        int16_t *out[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) out[lane] = to[lane];
        const StepPlanes t = loadStepPlanes();
        DviRegisters v = loadRegisters(ch);
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) p[lane] = in + lo.at[lane];
        uint32_t w = 0, n = 0;
        for (; w + 2 <= words; w += 2) {
            uint8x8_t r[kLanes];
            for (unsigned lane = 0; lane < kLanes; ++lane) r[lane] = vld1_u8(p[lane] + 4 * w);
            transposeBytes(r);
            decodeColumns<8>(v, t, r, [&](const int16x8_t(&s)[4]) { storeMonoSteps(s, out, n); });
        }
        if (w < words) {
            uint8x8_t r[kLanes];
            for (unsigned lane = 0; lane < kLanes; ++lane) r[lane] = loadLow4(p[lane] + 4 * w);
            transposeBytes(r);
            decodeColumns<4>(v, t, r, [&](const int16x8_t(&s)[4]) { storeMonoSteps(s, out, n); });
        }
        storeRegisters(v, ch);
    }
};

// Two stereo units a block at a time: the left lane takes the first four
// bytes of each unit, the right lane the last four.
template <>
struct Driver<DviStereoLayout> {
    using Layout = DviStereoLayout;
    static constexpr unsigned kLanes = neon::kLanes;
    static_assert(Layout::Lanes::wordBytes == 8 && Layout::Lanes::wordStart(1) == Layout::Lanes::wordStart(0) + 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes / 2]) {
        int16_t *out[kLanes / 2];
        for (unsigned k = 0; k < kLanes / 2; ++k) out[k] = to[k];
        const StepPlanes t = loadStepPlanes();
        DviRegisters v = loadRegisters(ch);
        const uint8_t *p[kLanes / 2];
        for (unsigned k = 0; k < kLanes / 2; ++k) p[k] = in + lo.at[2 * k];
        uint32_t w = 0;
        for (; w + 2 <= words; w += 2) {
            uint8x8_t r[kLanes];
            for (unsigned k = 0; k < kLanes / 2; ++k) {
                const uint32x4_t units = vreinterpretq_u32_u8(vld1q_u8(p[k] + 8 * w));
                const uint32x2x2_t channels = vuzp_u32(vget_low_u32(units), vget_high_u32(units));
                r[2 * k] = vreinterpret_u8_u32(channels.val[0]);
                r[2 * k + 1] = vreinterpret_u8_u32(channels.val[1]);
            }
            transposeBytes(r);
            decodeColumns<8>(v, t, r, [&](const int16x8_t(&s)[4]) { storeStereoSteps(s, out); });
        }
        if (w < words) {
            uint8x8_t r[kLanes];
            for (unsigned k = 0; k < kLanes / 2; ++k) {
                const uint8x8_t unit = vld1_u8(p[k] + 8 * w);
                r[2 * k] = unit;
                r[2 * k + 1] = vext_u8(unit, unit, 4);
            }
            transposeBytes(r);
            decodeColumns<4>(v, t, r, [&](const int16x8_t(&s)[4]) { storeStereoSteps(s, out); });
        }
        storeRegisters(v, ch);
    }
};

// The narrow row: four lanes (one block a lane, or a block's left and right
// channels in neighbouring lanes). Each lane's index chain runs in a core
// register: its code, the table row of its clamped index and two loads
// (the difference, and the next row, clamped already) are four scalar
// instructions, fewer than the byte-table step needs in a vector lane;
// the samples add and saturate in four 32-bit vector lanes.
namespace narrow {

constexpr unsigned kLanes = 4;

// 16 * the clamped index after code c at clamped index i, entry 16 * i + c
// (beside DviADPCM_DiffTable's differences).
constexpr std::array<uint16_t, 16 * (kDviMaxIndex + 1)> kNextRows = [] {
    std::array<uint16_t, 16 * (kDviMaxIndex + 1)> t{};
    for (int32_t i = 0; i <= kDviMaxIndex; ++i) {
        for (unsigned c = 0; c < 16; ++c) {
            const int32_t next = i + DviADPCM_IndexTable[c];
            t[static_cast<std::size_t>(16 * i) + c] = static_cast<uint16_t>(16 * (next < 0              ? 0
                                                                                  : next > kDviMaxIndex ? kDviMaxIndex
                                                                                                        : next));
        }
    }
    return t;
}();
static_assert(kNextRows[0] == 0 && kNextRows[16 * 88 + 7] == 16 * 88 && kNextRows[16 * 40 + 4] == 16 * 42);

// The four lanes' state: in core registers the table row of each clamped
// index and the entry of each lane's last step (for the record's unclamped
// index); in a vector the samples.
struct Lanes {
    uint32_t row[kLanes];
    uint32_t last[kLanes];
    int32x4_t sample;

    explicit Lanes(const DviADPCM_ChannelState (&ch)[kLanes]) {
        int32_t samples[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const int32_t i = ch[lane].index;
            row[lane] = 16u * static_cast<uint32_t>(i < 0 ? 0 : i > kDviMaxIndex ? kDviMaxIndex : i);
            last[lane] = UINT32_MAX;
            samples[lane] = ch[lane].sample;
        }
        sample = vld1q_s32(samples);
    }
    void to(DviADPCM_ChannelState (&ch)[kLanes]) const {
        int32_t samples[kLanes];
        vst1q_s32(samples, sample);
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            // The index as stored: the clamped one before the last code, plus
            // that code's adjustment.
            if (last[lane] != UINT32_MAX)
                ch[lane].index = static_cast<int32_t>(last[lane] >> 4) + DviADPCM_IndexTable[last[lane] & 15u];
            ch[lane].sample = samples[lane];
        }
    }

    // The step for the code at bit `shift` of each lane's word.
    template <unsigned shift>
    [[gnu::always_inline]] int16x4_t step(const uint32_t (&word)[kLanes]) {
        int32_t d[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const uint32_t entry = row[lane] + ((word[lane] >> shift) & 15u);
            d[lane] = DviADPCM_DiffTable[entry];
            row[lane] = kNextRows[entry];
            if constexpr (shift == 28) last[lane] = entry;
        }
#if defined(__aarch64__)
        const int32x4_t diff =
            vcombine_s32(vcreate_s32(static_cast<uint32_t>(d[0]) | uint64_t{static_cast<uint32_t>(d[1])} << 32),
                         vcreate_s32(static_cast<uint32_t>(d[2]) | uint64_t{static_cast<uint32_t>(d[3])} << 32));
#else
        // Each difference straight into its lane: GCC builds the pairs of a
        // vcreate through memory on 32-bit ARM.
        int32x4_t diff = vdupq_n_s32(0);
        diff = vsetq_lane_s32(d[0], diff, 0);
        diff = vsetq_lane_s32(d[1], diff, 1);
        diff = vsetq_lane_s32(d[2], diff, 2);
        diff = vsetq_lane_s32(d[3], diff, 3);
#endif
        const int16x4_t s = vqmovn_s32(vaddq_s32(sample, diff));
        sample = vmovl_s16(s);
        return s;
    }

    // The eight steps of one 32-bit code word a lane, low nibble of each
    // byte first, handed to `store` four at a time.
    template <class Store>
    [[gnu::always_inline]] void decodeWord(const uint32_t (&word)[kLanes], Store store) {
        const int16x4_t s0 = step<0>(word), s1 = step<4>(word), s2 = step<8>(word), s3 = step<12>(word);
        store(s0, s1, s2, s3, 0u);
        const int16x4_t s4 = step<16>(word), s5 = step<20>(word), s6 = step<24>(word), s7 = step<28>(word);
        store(s4, s5, s6, s7, 1u);
    }
};

[[gnu::always_inline]] inline uint32_t wordAt(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <class Layout>
struct Driver;

// One block a lane: four steps of four lanes to four consecutive samples
// of each block, by a transpose of 16-bit, then 32-bit elements.
template <>
struct Driver<DviMonoLayout> {
    using Layout = DviMonoLayout;
    static constexpr unsigned kLanes = narrow::kLanes;
    static_assert(Layout::Lanes::wordBytes == 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes]) {
        int16_t *out[kLanes];
        const uint8_t *p[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            out[lane] = to[lane];
            p[lane] = in + lo.at[lane];
        }
        Lanes v(ch);
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t word[kLanes] = {wordAt(p[0] + 4 * w), wordAt(p[1] + 4 * w), wordAt(p[2] + 4 * w),
                                           wordAt(p[3] + 4 * w)};
            v.decodeWord(word, [&](int16x4_t s0, int16x4_t s1, int16x4_t s2, int16x4_t s3, unsigned half) {
                const int16x4x2_t t01 = vtrn_s16(s0, s1), t23 = vtrn_s16(s2, s3);
                const int32x2x2_t even = vtrn_s32(vreinterpret_s32_s16(t01.val[0]), vreinterpret_s32_s16(t23.val[0]));
                const int32x2x2_t odd = vtrn_s32(vreinterpret_s32_s16(t01.val[1]), vreinterpret_s32_s16(t23.val[1]));
                const uint32_t at = 8 * w + 4 * half;
                vst1_s16(out[0] + at, vreinterpret_s16_s32(even.val[0]));
                vst1_s16(out[1] + at, vreinterpret_s16_s32(odd.val[0]));
                vst1_s16(out[2] + at, vreinterpret_s16_s32(even.val[1]));
                vst1_s16(out[3] + at, vreinterpret_s16_s32(odd.val[1]));
            });
        }
        v.to(ch);
    }
};

// A block's left and right channels in neighbouring lanes: after a step
// each 32-bit element of the narrowed samples is one block's sample pair.
template <>
struct Driver<DviStereoLayout> {
    using Layout = DviStereoLayout;
    static constexpr unsigned kLanes = narrow::kLanes;
    static_assert(Layout::Lanes::wordBytes == 8 && Layout::Lanes::wordStart(1) == Layout::Lanes::wordStart(0) + 4);

    static void run(DviADPCM_ChannelState (&ch)[kLanes], const uint8_t *in, const LaneOffsets<kLanes> &lo,
                    uint32_t words, int16_t *(&to)[kLanes / 2]) {
        int16_t *out[kLanes / 2] = {to[0], to[1]};
        const uint8_t *b0 = in + lo.at[0], *b1 = in + lo.at[2];
        Lanes v(ch);
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t word[kLanes] = {wordAt(b0 + 8 * w), wordAt(b0 + 8 * w + 4), wordAt(b1 + 8 * w),
                                           wordAt(b1 + 8 * w + 4)};
            v.decodeWord(word, [&](int16x4_t s0, int16x4_t s1, int16x4_t s2, int16x4_t s3, unsigned half) {
                const uint32x2x2_t t01 = vtrn_u32(vreinterpret_u32_s16(s0), vreinterpret_u32_s16(s1));
                const uint32x2x2_t t23 = vtrn_u32(vreinterpret_u32_s16(s2), vreinterpret_u32_s16(s3));
                const uint32_t at = 16 * w + 8 * half;
                vst1q_s16(out[0] + at, vreinterpretq_s16_u32(vcombine_u32(t01.val[0], t23.val[0])));
                vst1q_s16(out[1] + at, vreinterpretq_s16_u32(vcombine_u32(t01.val[1], t23.val[1])));
            });
        }
        v.to(ch);
    }
};

}  // namespace narrow
}  // namespace neon

ADPCMDEC_LANE_ROW(BackEnd::neon, Dvi, neon::Driver<Layout>);
ADPCMDEC_LANE_ROW(BackEnd::neonNarrow, Dvi, neon::narrow::Driver<Layout>);

}  // namespace adpcmdec_vorn

#endif  // ADPCMDEC_HAVE_NEON_PATHS

// ---- src/engine/neon/neon_end.h ----
// Closes the NEON part of a kernel file (neon_begin.h). No include guard.

#if ADPCMDEC_NEON_ASKED_AT_SETUP
#pragma GCC pop_options
#endif
// ---- src/decoder/routines.cpp ----
// Each routine is the block walker (engine/block_walker.h) with its
// format's layout.

// ---- src/engine/block_walker.h ----
// The block walker that the four decoding routines run. It frames the input
// into block headers and data units exactly as a byte-by-byte walk with a
// 16-bit block position would (tests/reference_walker.h holds that walk, and
// tests/differential/ compares the two), but writes samples straight to the
// output, decodes runs of data units with the channel state in registers, and
// hands runs of whole blocks to the dispatch point (lane_dispatch.h).

#include <cstdint>

// ---- src/engine/lane_dispatch.h ----
// The dispatch point: the one place that chooses how runs of whole blocks
// are decoded.
//
// Every block header resets the channel state, so the blocks of a run, and
// the two channels of a stereo block, decode independently: a lane-group
// driver gives each vector lane one channel of one block (lane_groups.h).
// Here the back-end that set-up recorded, the blocks left and the room
// between output and unread input pick the row of the back-end table
// (back_ends.h) that decodes the next blocks; whatever no row takes is
// decoded block by block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>


namespace adpcmdec_vorn {

struct LanePlan {
    BackEnd backEnd;       // BackEnd::portable: no row takes the blocks
    uint32_t blocks;       // how many of the blocks left it takes
    uint32_t groupBlocks;  // blocks in one of its lane groups
};

// From row `from` down the narrower rows: the first that takes some of
// `blocks` blocks of a layout with `channels` channels. A row takes whole
// groups, and the rest with them from its minimum of channel-blocks on; a
// call of fewer channel-blocks than a group, from that minimum on, as one
// part group; anything else goes to the next row.
constexpr LanePlan planLaneGroups(BackEnd from, uint32_t blocks, unsigned channels, Format format) {
    if (static_cast<std::size_t>(from) >= kBackEndCount) return {BackEnd::portable, 0, 0};
    for (BackEnd b = from; b != BackEnd::portable; b = backEndRow(b).narrower) {
        const BackEndRow &row = backEndRow(b);
        if (!row.built) continue;
        const LaneShape &s = row.shape(format);
        if (s.lanes == 0) continue;
        const uint32_t perGroup = s.lanes / channels;
        const uint32_t channelBlocks = blocks * channels;
        if (channelBlocks >= s.lanes) {
            const uint32_t full = blocks / perGroup * perGroup;
            const bool takeRest = (blocks - full) * channels >= s.minChannelBlocks;
            return {b, takeRest ? blocks : full, perGroup};
        }
        if (channelBlocks >= s.minChannelBlocks) return {b, blocks, perGroup};
    }
    return {BackEnd::portable, 0, 0};
}

// Each built row's laneGroups for a layout, by BackEnd; null where a row has
// no lanes for the layout's format.
template <class Layout, std::size_t... I>
constexpr auto laneGroupEntries(std::index_sequence<I...>) {
    using Entry = void (*)(const BlockRun &);
    constexpr auto entry = []<std::size_t i>() -> Entry {
        constexpr BackEnd b = static_cast<BackEnd>(i);
        if constexpr (backEndRow(b).built && backEndRow(b).shape(Layout::kFraming.format).lanes != 0)
            return &laneGroups<b, Layout>;
        else
            return nullptr;
    };
    return std::array<Entry, sizeof...(I)>{entry.template operator()<I>()...};
}
template <class Layout>
inline constexpr auto kLaneGroups = laneGroupEntries<Layout>(std::make_index_sequence<kBackEndCount>{});

// Whether `samples` written from `out` leave the bytes [unread, unreadEnd)
// as they are. A lane group writes the headers of all its blocks first and
// then their data side by side, so unlike in-order decoding it may overwrite
// input it has not read when the host decodes in place (input at the tail of
// the output buffer).
inline bool clearOfUnread(const int16_t *out, uint32_t samples, const uint8_t *unread, const uint8_t *unreadEnd) {
    const auto o = reinterpret_cast<uintptr_t>(out);
    const uintptr_t oEnd = o + 2u * uintptr_t{samples};
    return oEnd <= reinterpret_cast<uintptr_t>(unread) || reinterpret_cast<uintptr_t>(unreadEnd) <= o;
}

// Whole blocks one after another, with the channel state in registers. A
// layout with a twoBlocks step (Microsoft ADPCM mono) decodes pairs of
// blocks side by side with it, as long as their output stays clear of
// unread input; else each block is read and written strictly in order.
template <class Layout>
void decodeBlocksInTurn(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out,
                        const uint8_t *unreadEnd) {
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    uint32_t b = 0;
    if constexpr (requires { &Layout::twoBlocks; }) {
        const uint32_t spb = blockSamples<Layout>(blockAlign);
        for (; b + 2 <= n && clearOfUnread(out, 2 * spb, in, unreadEnd); b += 2) {
            Layout::twoBlocks(st, in, blockAlign, out);
            in += 2 * blockAlign;
            out += 2 * spb;
        }
    }
    for (; b < n; ++b) {
        Layout::header(st, in, st.stage);
        out = writeStagedHeader<Layout>(st, out);
        Layout::units(st, in + Layout::headerSize, units, out);
        in += blockAlign;
        out += units * Layout::unitSamples;
    }
}

// n whole well-formed blocks of blockAlign bytes at `in`, followed by
// `tailBytes` of input that the walker reads afterwards. The channel records
// end as the last block leaves them.
template <class Layout>
void decodeWholeBlocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out,
                       uint32_t tailBytes) {
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    const uint8_t *const unreadEnd = in + n * blockAlign + tailBytes;
    auto from = static_cast<BackEnd>(st.backEnd);
    uint32_t done = 0;
    while (done < n) {
        LanePlan plan = planLaneGroups(from, n - done, Layout::Lanes::channels, Layout::kFraming.format);
        if (plan.backEnd == BackEnd::portable) break;
        const uint8_t *at = in + done * blockAlign;
        int16_t *to = out + done * spb;
        if (!clearOfUnread(to, plan.blocks * spb, at, unreadEnd)) {
            // Decoding in place: one group at a time while the output stays
            // clear of the input, then the narrower rows' smaller groups
            // (the room ahead of the input only shrinks), then in order.
            plan.blocks = plan.groupBlocks < plan.blocks ? plan.groupBlocks : plan.blocks;
            if (!clearOfUnread(to, plan.blocks * spb, at, unreadEnd)) {
                from = backEndRow(plan.backEnd).narrower;
                continue;
            }
        }
        kLaneGroups<Layout>[static_cast<std::size_t>(plan.backEnd)]({st, at, plan.blocks, blockAlign, to});
        done += plan.blocks;
    }
    decodeBlocksInTurn<Layout>(st, in + done * blockAlign, n - done, blockAlign, out + done * spb, unreadEnd);
}

}  // namespace adpcmdec_vorn

namespace adpcmdec_vorn {

// Where a run of data units from `pos` (not 0) returns the position to 0:
// the first point at or past which the 16-bit position, moving in steps of
// U, equals blockAlign or wraps to 0. In a well-formed block that is
// blockAlign; in a block that never matches it, the wrap. Positions off the
// unit grid (only a state that the walker did not write holds one) may match
// blockAlign after the wrap, or never end.
template <class Layout>
constexpr uint32_t unitRunEnd(uint32_t pos, uint32_t blockAlign) {
    constexpr uint32_t U = Layout::unitSize;
    if (blockAlign > pos && (blockAlign - pos) % U == 0) return blockAlign;
    if ((0x10000u - pos) % U == 0) return 0x10000u;
    if ((blockAlign + 0x10000u - pos) % U == 0) return blockAlign + 0x10000u;
    return UINT32_MAX;
}

template <RunLayout Layout>
void walkBlocks(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    static_assert(FramingChecks<Layout>::ok);
    constexpr uint32_t H = Layout::headerSize;
    constexpr uint32_t U = Layout::unitSize;

    const uint32_t inBytes = st->inBytes;
    const uint16_t blockAlign = st->blockAlign;
    const bool wellFormed = Layout::kFraming.isWellFormed(blockAlign);
    uint32_t left = inBytes;
    uint32_t pos = st->blockPos;
    int16_t *const outStart = out;

    for (;;) {
        if (pos == 0) {
            if (wellFormed && left >= blockAlign) {
                const uint32_t n = left / blockAlign;
                decodeWholeBlocks<Layout>(*st, in, n, blockAlign, out, left - n * blockAlign);
                in += n * blockAlign;
                left -= n * blockAlign;
                out += n * blockSamples<Layout>(blockAlign);
                continue;
            }
            if (left < H) break;
            Layout::header(*st, in, st->stage);
            out = writeStagedHeader<Layout>(*st, out);
            in += H;
            left -= H;
            // No end-of-block test after a header: a block must hold at least
            // one data unit to end where blockAlign says.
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

    // Nothing is staged between calls: pending is 0 whenever a call returns.
    st->blockPos = static_cast<uint16_t>(pos);
    st->pending = 0;
    st->usedBytes = inBytes - left;
    st->outSamples = static_cast<uint32_t>(out - outStart);
}

}  // namespace adpcmdec_vorn

namespace adpcmdec_vorn {

void wav_MSADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<MsMonoLayout>(st, in, out);
}

void wav_MSADPCMPutDataST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<MsStereoLayout>(st, in, out);
}

void wav_DviADPCMPutDataMono(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviMonoLayout>(st, in, out);
}

void wav_DviADPCMPutData_ST(ADPCM_DecState *st, const uint8_t *in, int16_t *out) {
    walkBlocks<DviStereoLayout>(st, in, out);
}

}  // namespace adpcmdec_vorn
