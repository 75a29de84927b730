// SPDX-License-Identifier: MIT
// The exported functions of libadpcmdec_wav.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adpcmdec_wav.h"
#include "reader_memory.h"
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
static_assert(offsetof(ADPCM_WavChunk, offset) == kU64Align);
static_assert(sizeof(ADPCM_WavChunk) == kU64Align + 16);

namespace {

// What the header promises to need: memory aligned for a pointer and a
// 64-bit integer, which malloc and new give everywhere.
static_assert(alignof(ADPCM_WavReader) <= (alignof(void *) > kU64Align ? alignof(void *) : kU64Align));

// What the callback opens give as `data` to open(), no memory input; and
// the memory input of no bytes, in place of a null `data`.
const uint8_t kNothing = 0;
const void *const kCallbacks = &kNothing;

// Opens a reader in `mem`: of the bytes `data` (`size` of them), or, when
// `data` is kCallbacks, through the callbacks `io`. A refused open leaves no reader
// behind in memory that held one; one refused before the header is read
// (the arguments, the memory) leaves `info` as it is.
ADPCM_WavReader *open(void *mem, uint32_t memSize, const ADPCM_WavIO *io, const void *data, size_t size,
                      ADPCM_WavInfo *info, int32_t *error) {
    const bool fromMemory = data != kCallbacks;
    const bool argsOk = fromMemory ? data != nullptr || size == 0 : io != nullptr && io->read != nullptr;
    int32_t err = ADPCM_WAV_ERR_ARGUMENT;
    auto *r = static_cast<ADPCM_WavReader *>(mem);
    if (mem != nullptr && reinterpret_cast<uintptr_t>(mem) % alignof(ADPCM_WavReader) == 0) {
        if (memSize >= sizeof r->magic) r->magic = 0;
        err = !argsOk ? ADPCM_WAV_ERR_ARGUMENT
              : placeReader(*r, memSize, fromMemory ? nullptr : io,
                            data != nullptr ? static_cast<const uint8_t *>(data) : &kNothing, size)
                  ? ADPCM_WAV_OK
                  : ADPCM_WAV_ERR_MEMORY;
    }
    if (err == ADPCM_WAV_OK) {
        err = openReader(*r);
        if (info != nullptr) *info = r->info;
    }
    if (error != nullptr) *error = err;
    return err == ADPCM_WAV_OK ? r : nullptr;
}

bool isOpen(const ADPCM_WavReader *r) { return r != nullptr && r->magic == kReaderMagic; }

// Both reads: the error tells about this call, so one that an earlier call
// left (a seek past the end) must not make a read that stops at the end
// look failed. Out of line: each read is then only the call.
[[gnu::noinline]] size_t readChecked(ADPCM_WavReader *r, void *out, size_t frames, bool f32) {
    if (!isOpen(r)) return 0;
    r->lastError = ADPCM_WAV_OK;
    if (out == nullptr && frames != 0) {
        r->lastError = ADPCM_WAV_ERR_ARGUMENT;
        return 0;
    }
    Samples samples{static_cast<int16_t *>(out), nullptr};
    if (f32) samples = {nullptr, static_cast<float *>(out)};
    return readFrames(*r, samples, frames);
}

}  // namespace

extern "C" {

ADPCM_WAV_API uint32_t ADPCM_WavGetReaderSize(void) { return kDefaultReaderBytes; }

ADPCM_WAV_API uint32_t ADPCM_WavGetReaderSizeFor(uint32_t windowBytes) { return readerSizeFor(windowBytes); }

ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpen(void *mem, const ADPCM_WavIO *io, ADPCM_WavInfo *info, int32_t *error) {
    return ADPCM_WavOpenIn(mem, kDefaultReaderBytes, io, info, error);
}

ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpenIn(void *mem, uint32_t memSize, const ADPCM_WavIO *io, ADPCM_WavInfo *info,
                                               int32_t *error) {
    return open(mem, memSize, io, kCallbacks, 0, info, error);
}

ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpenMemory(void *mem, const void *data, size_t size, ADPCM_WavInfo *info,
                                                   int32_t *error) {
    return ADPCM_WavOpenMemoryIn(mem, kDefaultReaderBytes, data, size, info, error);
}

ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpenMemoryIn(void *mem, uint32_t memSize, const void *data, size_t size,
                                                     ADPCM_WavInfo *info, int32_t *error) {
    return open(mem, memSize, nullptr, data, size, info, error);
}

ADPCM_WAV_API int32_t ADPCM_WavGetInfo(const ADPCM_WavReader *r, ADPCM_WavInfo *info) {
    if (!isOpen(r) || info == nullptr) return ADPCM_WAV_ERR_ARGUMENT;
    *info = r->info;
    return ADPCM_WAV_OK;
}

ADPCM_WAV_API size_t ADPCM_WavReadFrames(ADPCM_WavReader *r, int16_t *out, size_t frames) {
    return readChecked(r, out, frames, false);
}

ADPCM_WAV_API size_t ADPCM_WavReadFramesF32(ADPCM_WavReader *r, float *out, size_t frames) {
    return readChecked(r, out, frames, true);
}

ADPCM_WAV_API int32_t ADPCM_WavSeekFrame(ADPCM_WavReader *r, uint64_t frame) {
    if (!isOpen(r)) return ADPCM_WAV_ERR_ARGUMENT;
    return seekFrame(*r, frame);
}

ADPCM_WAV_API uint64_t ADPCM_WavTellFrame(const ADPCM_WavReader *r) { return isOpen(r) ? r->position : UINT64_MAX; }

ADPCM_WAV_API int32_t ADPCM_WavLastError(const ADPCM_WavReader *r) {
    return isOpen(r) ? r->lastError : ADPCM_WAV_ERR_ARGUMENT;
}

ADPCM_WAV_API uint32_t ADPCM_WavChunkCount(const ADPCM_WavReader *r) { return isOpen(r) ? r->chunkCount : 0; }

ADPCM_WAV_API int32_t ADPCM_WavChunkAt(const ADPCM_WavReader *r, uint32_t index, ADPCM_WavChunk *chunk) {
    if (!isOpen(r) || chunk == nullptr || index >= r->chunkCount) return ADPCM_WAV_ERR_ARGUMENT;
    const ChunkEntry &e = r->chunks[index];
    std::memcpy(chunk->id, e.id, sizeof chunk->id);
    chunk->offset = e.offset;
    chunk->size = e.size;
    return ADPCM_WAV_OK;
}

}  // extern "C"
