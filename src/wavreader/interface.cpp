// SPDX-License-Identifier: MIT
// The exported functions of libadpcmdec_wav.
#include <cstddef>
#include <cstdint>

#include "adpcmdec_wav.h"
#include "reader_state.h"

using namespace adpcmdec_wav;

// The records that cross the library boundary keep their layout. A 64-bit
// field sits at 8 bytes on most targets, at 4 on i386.
namespace {
struct U64Field {
    char before;
    uint64_t field;
};
constexpr size_t kU64Align = offsetof(U64Field, field);
}  // namespace
static_assert(offsetof(ADPCM_WavIO, read) == 0);
static_assert(offsetof(ADPCM_WavIO, seek) == sizeof(void *));
static_assert(offsetof(ADPCM_WavIO, user) == 2 * sizeof(void *));
static_assert(offsetof(ADPCM_WavIO, size) == 3 * sizeof(void *));
static_assert(sizeof(ADPCM_WavIO) == 4 * sizeof(void *));
static_assert(offsetof(ADPCM_WavInfo, formatTag) == 0);
static_assert(offsetof(ADPCM_WavInfo, channels) == 4);
static_assert(offsetof(ADPCM_WavInfo, sampleRate) == 8);
static_assert(offsetof(ADPCM_WavInfo, blockAlign) == 12);
static_assert(offsetof(ADPCM_WavInfo, framesPerBlock) == 16);
static_assert(offsetof(ADPCM_WavInfo, frames) == (kU64Align == 8 ? 24 : 20));
static_assert(offsetof(ADPCM_WavInfo, warnings) == offsetof(ADPCM_WavInfo, frames) + 24);
static_assert(offsetof(ADPCM_WavInfo, factFrames) == offsetof(ADPCM_WavInfo, warnings) + 24);
static_assert(offsetof(ADPCM_WavInfo, extraData) == offsetof(ADPCM_WavInfo, factFrames) + 20);
static_assert(sizeof(ADPCM_WavInfo) == (kU64Align == 8 ? 168 : 160));

namespace {

constexpr uint32_t kReaderSize = (sizeof(ADPCM_WavReader) + 15) / 16 * 16;
// What the header promises to need: memory aligned for a pointer and a
// 64-bit integer, which malloc and new give everywhere.
static_assert(alignof(ADPCM_WavReader) <= (alignof(void *) > kU64Align ? alignof(void *) : kU64Align));

ADPCM_WavReader *readerIn(void *mem, int32_t *error) {
    if (mem == nullptr || reinterpret_cast<uintptr_t>(mem) % alignof(ADPCM_WavReader) != 0) {
        if (error != nullptr) *error = ADPCM_WAV_ERR_ARGUMENT;
        return nullptr;
    }
    return static_cast<ADPCM_WavReader *>(mem);
}

ADPCM_WavReader *finishOpen(ADPCM_WavReader *r, ADPCM_WavInfo *info, int32_t *error) {
    const int32_t err = openReader(*r);
    if (info != nullptr) *info = r->info;
    if (error != nullptr) *error = err;
    return err == ADPCM_WAV_OK ? r : nullptr;
}

bool isOpen(const ADPCM_WavReader *r) { return r != nullptr && r->magic == kReaderMagic; }

}  // namespace

extern "C" {

ADPCM_WAV_API uint32_t ADPCM_WavGetReaderSize(void) { return kReaderSize; }

ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpen(void *mem, const ADPCM_WavIO *io, ADPCM_WavInfo *info, int32_t *error) {
    ADPCM_WavReader *r = readerIn(mem, error);
    if (r == nullptr) return nullptr;
    if (io == nullptr || io->read == nullptr) {
        r->magic = 0;
        if (error != nullptr) *error = ADPCM_WAV_ERR_ARGUMENT;
        return nullptr;
    }
    r->input.openCallbacks(*io);
    return finishOpen(r, info, error);
}

ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpenMemory(void *mem, const void *data, size_t size, ADPCM_WavInfo *info,
                                                   int32_t *error) {
    ADPCM_WavReader *r = readerIn(mem, error);
    if (r == nullptr) return nullptr;
    if (data == nullptr && size != 0) {
        r->magic = 0;
        if (error != nullptr) *error = ADPCM_WAV_ERR_ARGUMENT;
        return nullptr;
    }
    static const uint8_t kNothing = 0;
    r->input.openMemory(data != nullptr ? static_cast<const uint8_t *>(data) : &kNothing, size);
    return finishOpen(r, info, error);
}

ADPCM_WAV_API int32_t ADPCM_WavGetInfo(const ADPCM_WavReader *r, ADPCM_WavInfo *info) {
    if (!isOpen(r) || info == nullptr) return ADPCM_WAV_ERR_ARGUMENT;
    *info = r->info;
    return ADPCM_WAV_OK;
}

ADPCM_WAV_API size_t ADPCM_WavReadFrames(ADPCM_WavReader *r, int16_t *out, size_t frames) {
    if (!isOpen(r)) return 0;
    // The error tells about this call: one that an earlier call left (a seek
    // past the end) must not make a read that stops at the end look failed.
    r->lastError = ADPCM_WAV_OK;
    if (out == nullptr && frames != 0) {
        r->lastError = ADPCM_WAV_ERR_ARGUMENT;
        return 0;
    }
    return readFrames(*r, out, frames);
}

ADPCM_WAV_API int32_t ADPCM_WavSeekFrame(ADPCM_WavReader *r, uint64_t frame) {
    if (!isOpen(r)) return ADPCM_WAV_ERR_ARGUMENT;
    return seekFrame(*r, frame);
}

ADPCM_WAV_API uint64_t ADPCM_WavTellFrame(const ADPCM_WavReader *r) { return isOpen(r) ? r->position : UINT64_MAX; }

ADPCM_WAV_API int32_t ADPCM_WavLastError(const ADPCM_WavReader *r) {
    return isOpen(r) ? r->lastError : ADPCM_WAV_ERR_ARGUMENT;
}

}  // extern "C"
