// SPDX-License-Identifier: MIT
// adpcmdec_wav: single-file source drop, written by scripts/amalgamate.py; do not edit.
// Build it beside adpcmdec_wav.h:  c++ -std=c++20 -O2 -c adpcmdec_wav.cpp
// (-fvisibility=hidden keeps all but the public functions local).
// On Windows define ADPCMDEC_WAV_STATIC in every file that includes the header
// when the drop is compiled into the program rather than into a DLL.
// Sources: src/wavreader/byte_input.cpp, src/wavreader/chunk_list.cpp, src/wavreader/data_end.cpp, src/wavreader/decode_step.cpp, src/wavreader/error_texts.cpp, src/wavreader/fact_settling.cpp, src/wavreader/format_names.cpp, src/wavreader/header_reader.cpp, src/wavreader/interface.cpp, src/wavreader/reader_memory.cpp, src/wavreader/reader_open.cpp, src/wavreader/reading.cpp, src/wavreader/seeking.cpp
#ifndef ADPCMDEC_WAV_BUILDING
#define ADPCMDEC_WAV_BUILDING
#endif
#include "adpcmdec_wav.h"
// ---- src/wavreader/byte_input.cpp ----
// ---- src/wavreader/byte_input.h ----
// The reader's view of its input: a window of bytes at the current offset,
// either straight from the caller's memory or from a buffer that the read
// callback fills. Nothing past a memory block's size, nor past what a read
// returned, is ever looked at.

#include <cstddef>
#include <cstdint>


namespace adpcmdec_wav {

inline constexpr uint64_t kUnknown = UINT64_MAX;
// Whether a count is kUnknown (known: the opposite), tested as the AND of
// its halves: on 32-bit targets shorter code than a 64-bit comparison.
constexpr bool isUnknown(uint64_t v) {
    return (static_cast<uint32_t>(v) & static_cast<uint32_t>(v >> 32)) == UINT32_MAX;
}
constexpr bool isKnown(uint64_t v) { return !isUnknown(v); }

// The small members used all over the reader are kept out of line
// (noinline): on 32-bit targets a call takes less code than their 64-bit
// position arithmetic inline at every use.
class ByteInput {
public:
    // Opens the input: the `size` bytes at `memory` when `io` is null (memory
    // not null), else through the callbacks `io` into a buffer of `capacity`
    // bytes at `bufferOffset` bytes from this object, in the same block of
    // caller memory: an offset rather than a pointer, so that the reader
    // holds no pointer into itself.
    void open(const ADPCM_WavIO *io, const uint8_t *memory, size_t size, uint32_t bufferOffset, uint32_t capacity) {
        *this = ByteInput{};
        bufferOffset_ = bufferOffset;
        capacity_ = capacity;
        if (io != nullptr) {
            io_ = *io;
            return;
        }
        memory_ = memory;
        tail_ = size;
        ended_ = true;
    }

    bool isMemory() const { return memory_ != nullptr; }
    [[gnu::noinline]] bool canSeek() const { return memory_ != nullptr || io_.seek != nullptr; }
    // Whether reading ahead cannot wait on bytes still to come: memory, or
    // callbacks that can seek and tell the size (a file, not a pipe).
    bool readsAheadFreely() const { return memory_ != nullptr || (io_.seek != nullptr && io_.size != nullptr); }
    // Whether `n` bytes fit the window at once (memory holds everything).
    bool holds(uint64_t n) const { return memory_ != nullptr || n <= capacity_; }
    // The most bytes the window holds at once (memory holds everything).
    uint64_t capacity() const { return memory_ != nullptr ? UINT64_MAX : capacity_; }
    // Total bytes of the input, kUnknown when the caller cannot tell.
    uint64_t totalSize() const;

    // Input offset of the first byte of the window.
    uint64_t position() const { return pos_; }
    // Bytes in the window, not counting any at or after the offset `end`.
    size_t ready(uint64_t end = kUnknown) const;
    [[gnu::noinline]] const uint8_t *bytes() const { return base() + head_; }
    // True once the input has nothing beyond the window.
    bool atEnd() const { return ended_; }

    // Reads until at least `want` bytes (at most the window's capacity) are
    // in the window, the input ends, or `end` is reached. 0 or
    // ADPCM_WAV_ERR_READ.
    int32_t fill(size_t want, uint64_t end = kUnknown);
    // Reads `n` bytes (at most the window's capacity) into the window and
    // gives them; null with `err` set (`shortError` when the input ends
    // first) when it cannot.
    const uint8_t *need(uint32_t n, int32_t shortError, int32_t &err);
    // How many bytes the input holds from position() on, up to `want` and
    // not past `end`: from the window where they fit, else by reading on and
    // coming back through the seek callback. Input that cannot seek counts
    // no more than fits the window. 0 (`have` set) or the input's error.
    int32_t lookAhead(uint64_t want, uint64_t end, uint64_t &have);
    // Drops `n` bytes of the window (n <= ready()).
    [[gnu::noinline]] void consume(size_t n) {
        pos_ += n;
        head_ += n;
    }
    // Moves to `offset`: within the window, by the seek callback, or (forward
    // only) by reading and dropping; on input that ends first, stops at its
    // end (position() < offset). Backward needs a seek callback (else
    // ADPCM_WAV_ERR_SEEK_BACKWARD, nothing changed). 0, ADPCM_WAV_ERR_READ or
    // ADPCM_WAV_ERR_SEEK.
    int32_t moveTo(uint64_t offset);

private:
    int32_t seekCallback(uint64_t offset);
    void emptyAt(uint64_t offset);
    const uint8_t *base() const {
        return memory_ != nullptr ? memory_ : reinterpret_cast<const uint8_t *>(this) + bufferOffset_;
    }
    uint8_t *buffer() { return reinterpret_cast<uint8_t *>(this) + bufferOffset_; }

    // A memory input is a window that holds the whole input, ended from the
    // start: head_ is the position (at most the size) and tail_ the size.
    // Through the callbacks the window is buffer()[head_, tail_).
    // (The flags first: near the start, a byte's load is the short form on
    // Thumb-2.)
    const uint8_t *memory_ = nullptr;
    bool ended_ = false;     // nothing beyond the window: a memory input, or the read callback reported the end
    bool unplaced_ = false;  // a seek back failed: the input is not at pos_ until a seek gets it there
    ADPCM_WavIO io_{};
    uint64_t pos_ = 0;
    size_t head_ = 0, tail_ = 0;
    uint32_t bufferOffset_ = 0, capacity_ = 0;
};

}  // namespace adpcmdec_wav

#include <cstring>

namespace adpcmdec_wav {
namespace {

constexpr size_t kReadChunk = 16384;

}  // namespace

uint64_t ByteInput::totalSize() const {
    if (isMemory()) return tail_;
    return io_.size != nullptr ? io_.size(io_.user) : kUnknown;
}

size_t ByteInput::ready(uint64_t end) const {
    const size_t have = tail_ - head_;
    const uint64_t room = end > pos_ ? end - pos_ : 0;
    return have < room ? have : static_cast<size_t>(room);
}

int32_t ByteInput::fill(size_t want, uint64_t end) {
    if (want > capacity_) want = capacity_;
    if (unplaced_) {
        const int32_t err = seekCallback(pos_);  // the window is empty at pos_ already
        if (err != ADPCM_WAV_OK) return err;
    }
    uint8_t *const buf = buffer();
    while (tail_ - head_ < want && !ended_) {
        const uint64_t bufferedEnd = pos_ + (tail_ - head_);
        if (bufferedEnd >= end) break;
        // (A full buffer is the case of no room: less than the one byte
        // still wanted.)
        if (capacity_ - tail_ < want - (tail_ - head_)) {
            std::memmove(buf, buf + head_, tail_ - head_);
            tail_ -= head_;
            head_ = 0;
        }
        // Reads of moderate size keep the bytes the decoder is about to take
        // in the processor's nearest cache; more only when more is wanted.
        const size_t missing = want - (tail_ - head_);
        size_t n = capacity_ - tail_;
        if (n > kReadChunk && missing <= kReadChunk) n = kReadChunk;
        if (end - bufferedEnd < n) n = static_cast<size_t>(end - bufferedEnd);
        const size_t got = io_.read(io_.user, buf + tail_, n);
        if (got > n) return ADPCM_WAV_ERR_READ;  // (size_t)-1, the callback's error, among them
        if (got == 0) ended_ = true;
        tail_ += got;
    }
    return ADPCM_WAV_OK;
}

const uint8_t *ByteInput::need(uint32_t n, int32_t shortError, int32_t &err) {
    err = fill(n);
    if (err != ADPCM_WAV_OK) return nullptr;
    if (tail_ - head_ < n) {
        err = shortError;
        return nullptr;
    }
    return base() + head_;
}

int32_t ByteInput::lookAhead(uint64_t want, uint64_t end, uint64_t &have) {
    // More than the window holds, on input that can seek: count the bytes
    // as they pass, then go back. Else what one fill gives.
    const bool passing = !holds(want) && io_.seek != nullptr;
    const uint64_t start = pos_;
    have = 0;
    int32_t err;
    do {
        const uint64_t missing = want - have;
        if ((err = fill(static_cast<size_t>(missing < capacity_ ? missing : capacity_), end)) != ADPCM_WAV_OK) break;
        const size_t n = ready(end);
        have += n;
        if (!passing || n == 0) break;
        consume(n);
    } while (have < want);
    if (!passing) return err;
    const int32_t back = moveTo(start);
    if (back != ADPCM_WAV_OK) {
        // Still at `start` as far as the reader is concerned: the next fill
        // seeks there first.
        emptyAt(start);
        unplaced_ = true;
    }
    return err != ADPCM_WAV_OK ? err : back;
}

void ByteInput::emptyAt(uint64_t offset) {
    pos_ = offset;
    head_ = tail_ = 0;
    ended_ = false;
}

int32_t ByteInput::seekCallback(uint64_t offset) {
    if (io_.seek(io_.user, offset) != 0) return ADPCM_WAV_ERR_SEEK;
    emptyAt(offset);
    unplaced_ = false;
    return ADPCM_WAV_OK;
}

int32_t ByteInput::moveTo(uint64_t offset) {
    if (isMemory()) {
        // Past the end of the memory: nothing there.
        pos_ = offset;
        head_ = offset < tail_ ? static_cast<size_t>(offset) : tail_;
        return ADPCM_WAV_OK;
    }
    const bool back = offset < pos_;
    if (back && io_.seek == nullptr) return ADPCM_WAV_ERR_SEEK_BACKWARD;
    // Within the window, either way (bytes already consumed but still in the
    // buffer are reused going back): window offsets from its first byte.
    const uint64_t at = offset - (pos_ - head_);
    if (at <= tail_) {
        head_ = static_cast<size_t>(at);
        pos_ = offset;
        return ADPCM_WAV_OK;
    }
    if (io_.seek != nullptr) return seekCallback(offset);
    while (pos_ < offset && !ended_) {
        consume(tail_ - head_);
        head_ = tail_ = 0;
        const int32_t err = fill(1, offset);
        if (err != ADPCM_WAV_OK) return err;
    }
    if (pos_ < offset) consume(tail_ - head_);
    return ADPCM_WAV_OK;
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/chunk_list.cpp ----
// ---- src/wavreader/chunk_list.h ----
// The chunks a reader lists for its host (ADPCM_WavChunkAt): every chunk
// other than the ones it reads itself, by id, body offset and size, without
// reading a body.

#include <cstdint>

// ---- src/wavreader/reader_state.h ----
// ADPCM_WavReader: everything one reader knows, in the caller's memory: this
// record, then the stage of decoded samples and, for input through the
// callbacks, the input window (reader_memory.h sizes them).

#include <cstddef>
#include <cstdint>

// ---- src/wavreader/block_layout.h ----
// A stream's block layout as the reader counts with it: the decoder's framing
// of its format and channels (framing/block_framing.h) with the block size.
// It gives the frames in any number of data bytes and refuses block sizes
// that never end. The counts called from several places are kept out of
// line (noinline): on 32-bit targets each inline copy of their 64-bit
// arithmetic costs more code than the call.

#include <cstdint>

// ---- src/framing/block_framing.h ----
// How the blocks of each stream layout divide into a header and data units,
// and the frames each yields: the one table of block framing. The decoder's
// layouts take their sizes from it (msadpcm/ms_layouts.h,
// imaadpcm/dvi_layouts.h); the WAVE reader, the tool and the bindings read it
// here rather than working it out again. Constants only: no code to link.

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

namespace adpcmdec_wav {

struct BlockLayout {
    uint32_t headerBytes;   // all channels' block headers
    uint32_t headerFrames;  // frames the headers yield
    uint32_t unitBytes;     // one data unit
    uint32_t unitFrames;    // frames one data unit yields
    uint32_t blockAlign;
    uint32_t framesPerBlock;

    // Frames the decoder yields from the first `bytes` bytes of a block:
    // whole header and whole units only.
    constexpr uint32_t framesIn(uint32_t bytes) const {
        if (bytes < headerBytes) return 0;
        return headerFrames + (bytes - headerBytes) / unitBytes * unitFrames;
    }
    // Frames of `bytes` bytes of block-aligned data, the last block possibly
    // cut short.
    [[gnu::noinline]] constexpr uint64_t framesInData(uint64_t bytes) const {
        return bytes / blockAlign * framesPerBlock + framesIn(static_cast<uint32_t>(bytes % blockAlign));
    }
};

// The layout for a supported format and channel count, or false (`out` as
// it was) when the decoder does not take them or `blockAlign` is not a header followed by at
// least one whole data unit (the decoder would never see such a block end).
[[gnu::noinline]] constexpr bool blockLayoutFor(uint32_t formatTag, uint16_t channels, uint16_t blockAlign,
                                                BlockLayout &out) {
    const adpcmdec_vorn::BlockFraming *f = adpcmdec_vorn::framingOf(formatTag, channels);
    if (f == nullptr || !f->isWellFormed(blockAlign)) return false;
    out = {f->headerBytes, f->headerFrames, f->unitBytes, f->unitFrames, blockAlign, 0};
    out.framesPerBlock = out.framesIn(blockAlign);
    return true;
}

}  // namespace adpcmdec_wav

namespace adpcmdec_wav {

inline constexpr uint32_t kReaderMagic = 0x57415652u;  // "RVAW"
// Room for the decoder state, which its size query reports (156 bytes).
inline constexpr uint32_t kDecoderRoom = 160;
// No input holds 2^62 bytes. Data sizes and frames are cut at this end
// offset, so that the data's end offset, the offset of any frame's block and
// a frame count (at most two frames a byte) stay within 64 bits.
inline constexpr uint64_t kLargestDataEnd = uint64_t{1} << 62;

// A chunk other than fmt, fact, data and ds64, as ADPCM_WavChunkAt tells it.
struct ChunkEntry {
    uint8_t id[4];
    uint32_t size;    // body bytes, without the pad byte
    uint64_t offset;  // input offset of the body
};

}  // namespace adpcmdec_wav

struct ADPCM_WavReader {
    // The fields used most come first: on Thumb-2 (microcontrollers) a load
    // or store of a byte within 32 bytes of the record's start, or of a word
    // within 124, is an instruction of half the size.
    uint32_t magic;
    uint32_t stageSamples;  // the stage's capacity (the stage follows the record: stageOf)
    // From here to `headerFrames` the open starts from zeros (openReader).
    bool framesExact;  // info.frames and info.dataBytes are final
    bool factPending;  // the fact rule waits for the end of the data to show
    bool factTrims;    // endFrame comes from the fact count
    bool compact;  // the stage or the window cannot hold a lane group of this stream's blocks (always in the compact
                   // build)
    int32_t lastError;
    uint32_t stageHead, stageTail;  // staged samples: stage[stageHead, stageTail) start at `position`
    uint32_t groupBlocks;           // blocks of the lane group the reader decodes at once (lane_group.h)
    uint32_t chunkCount;
    adpcmdec_wav::BlockLayout layout;
    ADPCM_WavInfo info;
    uint64_t dataEnd;       // input offset after the last data byte to read; kUnknown: to the end of the input
    uint64_t factBlock;     // pending: the block the fact count falls in
    uint64_t endFrame;      // no frame at or after it is handed out; kUnknown while not known
    uint64_t decodedFrame;  // the frame the decoder's next sample belongs to
    uint64_t position;      // the frame the next read hands out
    uint64_t headerFrames;  // the frames the data chunk's header leaves possible (a seek's bound)
    adpcmdec_wav::ByteInput input;
    adpcmdec_wav::ChunkEntry chunks[ADPCM_WAV_CHUNKS_LISTED];
    alignas(void *) unsigned char decoder[adpcmdec_wav::kDecoderRoom];  // the decoder asks pointer alignment
};

struct ADPCM_DecState;

namespace adpcmdec_wav {

// The record's bytes in the caller's memory: the stage follows them.
inline constexpr uint32_t kRecordBytes = (sizeof(ADPCM_WavReader) + 15) / 16 * 16;

inline ADPCM_DecState *decoderOf(ADPCM_WavReader &r) { return reinterpret_cast<ADPCM_DecState *>(r.decoder); }
inline int16_t *stageOf(ADPCM_WavReader &r) {
    return reinterpret_cast<int16_t *>(reinterpret_cast<unsigned char *>(&r) + kRecordBytes);
}

// Reads the header through r.input (already opened) and sets up the rest;
// the caller has cleared r.magic, which marks the reader open on success.
int32_t openReader(ADPCM_WavReader &r);
// Where a read puts its frames: 16-bit samples, or floats (samples / 32768)
// when f32 is set.
struct Samples {
    int16_t *s16;
    float *f32;
};
// reading.cpp
size_t readFrames(ADPCM_WavReader &r, Samples out, size_t frames);
// seeking.cpp; sets r.lastError.
int32_t seekFrame(ADPCM_WavReader &r, uint64_t frame);

}  // namespace adpcmdec_wav

namespace adpcmdec_wav {

class ChunkList {
public:
    explicit ChunkList(ADPCM_WavReader &r) : r_(r) {}
    // Lists the chunk whose 8-byte header is `head` and whose body starts at
    // input offset `body` (the caller leaves out fmt, fact, data and ds64,
    // which the reader reads itself). `inputSize`
    // (kUnknown when not known) cuts a size that claims more than is there.
    void note(const uint8_t *head, uint64_t body, uint64_t inputSize);

private:
    ADPCM_WavReader &r_;
};

}  // namespace adpcmdec_wav

#include <cstring>

// ---- src/wavreader/le_bytes.h ----
// RIFF fields are little-endian whatever the host is, and may sit at any
// alignment.

#include <cstdint>
#include <cstring>

namespace adpcmdec_wav {

// On a little-endian host a field is one (unaligned) load, which compilers
// do not make of the byte-by-byte form.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline uint16_t readLe16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t readLe32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#else
inline uint16_t readLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
#endif

inline uint64_t readLe64(const uint8_t *p) { return readLe32(p) | (static_cast<uint64_t>(readLe32(p + 4)) << 32); }

// Chunk ids compared as one word each, in whatever byte order the host has.
inline bool sameId(const uint8_t *p, const char (&id)[5]) {
    uint32_t have, want;
    std::memcpy(&have, p, sizeof have);
    std::memcpy(&want, id, sizeof want);
    return have == want;
}

}  // namespace adpcmdec_wav

namespace adpcmdec_wav {
void ChunkList::note(const uint8_t *head, uint64_t body, uint64_t inputSize) {
    if (r_.chunkCount == ADPCM_WAV_CHUNKS_LISTED) {
        r_.info.warnings |= ADPCM_WAV_WARN_CHUNKS_LEFT_OUT;
        return;
    }
    ChunkEntry &e = r_.chunks[r_.chunkCount++];
    std::memcpy(e.id, head, 4);
    e.offset = body;
    e.size = readLe32(head + 4);
    // An unknown size (kUnknown) is beyond any body's end.
    if (e.size > inputSize - body) e.size = static_cast<uint32_t>(inputSize - body);
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/data_end.cpp ----
// ---- src/wavreader/data_end.h ----
// The frame counts of the data, and learning where the data ends on input
// whose length the open could not know: when reading or seeking runs into
// the end, the counts become final.

#include <cstddef>
#include <cstdint>


namespace adpcmdec_wav {

// The counts of `present` data bytes, with the fact count when `fact`: the
// frames, and where `final` (the data's size is known) the end frame, the
// trim and the warnings of the block layout and the fact rule.
void countData(ADPCM_WavReader &r, uint64_t present, bool fact, bool final);

// The data turns out to end at input offset `endOffset`: the counts that the
// open could not know become final (the fact rule with them).
void learnDataEnd(ADPCM_WavReader &r, uint64_t endOffset);

// Whether the `ready` bytes in the window reach the end of the data.
inline bool atDataEnd(const ADPCM_WavReader &r, size_t ready) {
    return r.input.atEnd() || (isKnown(r.dataEnd) && r.input.position() + ready >= r.dataEnd);
}

}  // namespace adpcmdec_wav

// ---- src/wavreader/fact_rule.h ----
// The frame count of a stream: what a full decode of its data yields, and
// whether the fact chunk's count trims it.

#include <cstdint>


namespace adpcmdec_wav {

struct FrameCount {
    uint64_t frames;
    bool factIgnored;
};

// A fact count only says how much of the last block is padding: it trims
// when it falls inside the last block that yields frames, a block cut short
// counted as the frames it holds. Any other count (writers that store frames
// / 2 for stereo, or 0) would drop or invent whole blocks, so it is ignored
// and every block is decoded. `hasFact` false: no fact chunk.
constexpr FrameCount countFrames(const BlockLayout &layout, uint64_t dataBytes, bool hasFact, uint64_t fact) {
    const uint64_t total = layout.framesInData(dataBytes);
    if (!hasFact) return {total, false};
    // The last block's frames: those of the block cut short, else a whole
    // block's. (No data: a count of 0 agrees, and no other.)
    const uint64_t cutBlockFrames = layout.framesIn(static_cast<uint32_t>(dataBytes % layout.blockAlign));
    const uint64_t lastBlockFrames = cutBlockFrames > 0 ? cutBlockFrames : layout.framesPerBlock;
    if (fact <= total && total < fact + lastBlockFrames) return {fact, false};
    return {total, true};
}

namespace fact_rule_checks {
constexpr BlockLayout imaMono256() {
    BlockLayout l{};
    blockLayoutFor(0x11, 1, 256, l);
    return l;
}
// 3 blocks of 505 frames and a cut block of 100 bytes (1 + 2 * 96 frames).
static_assert(countFrames(imaMono256(), 868, true, 1515 + 193).frames == 1515 + 193);
static_assert(countFrames(imaMono256(), 868, true, 1516).frames == 1516);
static_assert(countFrames(imaMono256(), 868, true, 1515).factIgnored);
static_assert(countFrames(imaMono256(), 868, true, 1515 + 194).factIgnored);
static_assert(countFrames(imaMono256(), 768, true, 0).factIgnored);
static_assert(!countFrames(imaMono256(), 0, true, 0).factIgnored);
}  // namespace fact_rule_checks

}  // namespace adpcmdec_wav

namespace adpcmdec_wav {

void countData(ADPCM_WavReader &r, uint64_t present, bool fact, bool final) {
    ADPCM_WavInfo &info = r.info;
    if (present % r.layout.blockAlign != 0) info.warnings |= ADPCM_WAV_WARN_PARTIAL_BLOCK;
    const FrameCount count = countFrames(r.layout, present, fact, info.factFrames);
    info.frames = count.frames;
    // A count not final ends the frames only when the fact count is more
    // than even the claimed data holds (info.frames is then every block's).
    if (final || (count.factIgnored && info.factFrames > count.frames)) {
        if (count.factIgnored) info.warnings |= ADPCM_WAV_WARN_FACT_IGNORED;
        r.factTrims = fact && !count.factIgnored;
        r.endFrame = count.frames;
    }
}

void learnDataEnd(ADPCM_WavReader &r, uint64_t endOffset) {
    if (r.framesExact) return;
    ADPCM_WavInfo &info = r.info;
    const uint64_t present = endOffset - info.dataOffset;
    info.dataBytes = present;
    r.dataEnd = endOffset;
    if (isKnown(info.dataBytesClaimed) && present < info.dataBytesClaimed) info.warnings |= ADPCM_WAV_WARN_CUT_SHORT;
    countData(r, present, r.factPending || r.factTrims, true);
    r.factPending = false;
    r.framesExact = true;
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/decode_step.cpp ----
// ---- src/wavreader/decode_step.h ----
// One call of the decoder on the input window: straight to the caller when
// the request starts where the decoder is and holds what the call yields,
// else to the stage, which also drops the leading frames of a block after a
// seek and the padding after the last frame.

#include <cstddef>
#include <cstdint>


namespace adpcmdec_wav {

enum class Step { Progress, End, Failed };

// One decode call, to `out` (room for `want` frames; null: the stage only)
// or to the stage. `direct` gets the frames written to `out`; staged frames
// are stageOf(r)[r.stageHead, r.stageTail). Failed: r.lastError tells why.
Step decodeStep(ADPCM_WavReader &r, int16_t *out, size_t want, size_t &direct);

}  // namespace adpcmdec_wav

#include "adpcmdec_vorn.h"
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
// ---- src/wavreader/fact_settling.h ----
// Settling a fact count that the open could not judge (input of unknown
// length): once the decoder reaches the block the count falls in, a look
// ahead shows whether the data ends inside that block.

#include <cstdint>


namespace adpcmdec_wav {

// Input offset of the block the pending fact count falls in.
[[gnu::noinline]] inline uint64_t factBlockStart(const ADPCM_WavReader &r) {
    return r.info.dataOffset + r.factBlock * r.layout.blockAlign;
}

// With the input at factBlockStart(r): does the data end inside that block?
// Looks ahead one block and one more block header at most: bytes after the
// block count only if they yield a frame. Settles the count either way
// (r.factPending false); 0 or the input's error.
int32_t settleFact(ADPCM_WavReader &r);

}  // namespace adpcmdec_wav
// ---- src/wavreader/lane_group.h ----
// How many blocks the decoder's vector code decodes side by side: the
// reader hands it whole groups wherever it can, straight into the caller's
// buffer when a request holds them (decode_step.cpp). A host that wants its
// reads decoded so sizes them by directRequestFrames (the Python package
// does).

#include <cstdint>

#include "adpcmdec_vorn.h"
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

#include "adpcmdec_vorn.h"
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
// ---- src/wavreader/reader_memory.h ----
// How a reader's memory divides: the record (reader_state.h), a stage of
// decoded samples and, for input through the callbacks, the input window.
// The default reader decodes a lane group of the usual block sizes ahead and
// holds a whole block and the next header in its window; a smaller one works
// the same, in more and smaller decoder calls and reads, and below a few KiB
// outside the decoder's vector code.

#include <cstdint>


namespace adpcmdec_wav {

// One whole block (at most 65535 bytes) and the next block's header fit,
// which the fact rule needs when it must look ahead on input that cannot
// seek and does not tell its size.
inline constexpr uint32_t kDefaultWindow = 65536 + 64;
// A fmt chunk's bytes that the header reader looks at fit.
inline constexpr uint32_t kSmallestWindow = 128;
// The widest lane groups (lane_group.h) of the usual block sizes: sixteen
// channel-blocks of Microsoft ADPCM (the AVX-512 lanes) up to 1024 bytes
// mono and 2048 stereo, thirty-two of IMA ADPCM up to 512 bytes mono and
// 1024 stereo, sixteen of 2048-byte stereo blocks. Against a stage of half
// the size, which holds eight channel-blocks of those, the reader decodes
// them 1.5 to 1.7 times as fast with the AVX-512 back-end. The reader
// decodes no more than one group ahead, which keeps what it writes and
// copies out again in the processor's nearer caches.
inline constexpr uint32_t kDefaultStageSamples = 32768;
// The decoder needs output room for its largest unit (a 14-byte header, four
// output bytes per input byte) and the stage whole stereo frames.
inline constexpr uint32_t kSmallestStageSamples = 64;
static_assert(kSmallestStageSamples * 2 >= 56 && kSmallestStageSamples % 2 == 0);

constexpr uint64_t roundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

// The stage grows with the window, a sample for each byte of the window
// beyond the smallest stage, up to the default stage: in a few KiB it then
// holds a lane group of the usual block sizes, which the decoder's vector
// code decodes side by side.
constexpr uint32_t stageSamplesFor(uint32_t windowBytes) {
    const uint32_t samples = windowBytes > kSmallestStageSamples ? (windowBytes - kSmallestStageSamples) / 2 * 2 : 0;
    return samples < kSmallestStageSamples  ? kSmallestStageSamples
           : samples > kDefaultStageSamples ? kDefaultStageSamples
                                            : samples;
}

constexpr uint64_t totalFor(uint32_t windowBytes) {
    return roundUp(uint64_t{windowBytes} + kRecordBytes + 2 * stageSamplesFor(windowBytes), 16);
}

// The default reader's bytes (ADPCM_WavGetReaderSize).
inline constexpr uint32_t kDefaultReaderBytes = static_cast<uint32_t>(totalFor(kDefaultWindow));

// Bytes a reader with a window of `windowBytes` needs (0: the default
// reader), a multiple of 16; 0 when that is beyond 32 bits.
uint32_t readerSizeFor(uint32_t windowBytes);
// Gives the reader in `r` the largest stage and window that `memSize` bytes
// hold (for input in memory, `io` null, all of it for the stage) and opens its
// input (ByteInput::open). False, nothing written, when they hold less than
// the smallest reader.
bool placeReader(ADPCM_WavReader &r, uint32_t memSize, const ADPCM_WavIO *io, const uint8_t *data, size_t size);

}  // namespace adpcmdec_wav

namespace adpcmdec_wav {

// A call with a part group costs the decoder per sample more than the copy
// out of the stage, so requests are decoded straight into, and the stage
// filled, in whole groups of channel-blocks (blocks times channels): of the
// widest lane group that the decoder's back-ends have for the stream's
// format (whether this build has it or not), halved until it fits the
// reader's stage and window, down to kLeastGroupChannelBlocks.
//
// The least: a whole group of the AVX2 and NEON rows. A reader in less
// memory than the default one whose stage or window cannot hold that many
// decodes its window straight to the caller instead (a compact reader).
inline constexpr uint32_t kLeastGroupChannelBlocks = 8;
static_assert(adpcmdec_vorn::kWidestLaneGroup >= kLeastGroupChannelBlocks);

// Whether `blocks` blocks decode into a stage of `stageSamples` (their
// samples, and their bytes within a quarter of its room in bytes, which the
// decoder asks) and fit a window of `windowBytes`.
constexpr bool groupFits(uint64_t blocks, uint64_t framesPerBlock, uint32_t channels, uint64_t blockAlign,
                         uint64_t stageSamples, uint64_t windowBytes) {
    return blocks * framesPerBlock * channels <= stageSamples && blocks * blockAlign <= stageSamples / 2 &&
           blocks * blockAlign <= windowBytes;
}

// The blocks of the lane group the reader decodes at once: the largest group
// as above that fits, else that of kLeastGroupChannelBlocks.
constexpr uint64_t laneGroupBlocks(adpcmdec_vorn::Format format, uint64_t framesPerBlock, uint32_t channels,
                                   uint64_t blockAlign, uint64_t stageSamples, uint64_t windowBytes) {
    for (uint32_t cb = adpcmdec_vorn::widestLaneGroup(format); cb > kLeastGroupChannelBlocks; cb /= 2)
        if (groupFits(cb / channels, framesPerBlock, channels, blockAlign, stageSamples, windowBytes))
            return cb / channels;
    return kLeastGroupChannelBlocks / channels;
}

// The input window is topped up below this many bytes: little to move to
// the front of the buffer before the next read.
inline constexpr uint64_t kRefillBytes = 8192;
// The most of a full-speed input that the default reader's window tops up.
inline constexpr uint64_t kLargestRefill = 65536;

// Bytes the window is topped up to, and never fewer than a lane group's
// blocks. Input that cannot keep a read waiting (memory, or a file: it can
// seek and tell its size) goes up to the decoder's full-speed input for the
// stream's blocks (ADPCM_FULL_SPEED_INPUT), as far as kLargestRefill; a pipe
// keeps to kRefillBytes, so that a live stream's samples come as its bytes
// do.
constexpr uint64_t refillBytes(uint64_t groupBlocks, uint64_t blockAlign, bool readsAheadFreely) {
    uint64_t bytes = kRefillBytes;
    if (readsAheadFreely) {
        const uint64_t fullSpeed = ADPCM_FULL_SPEED_INPUT(blockAlign);
        if (fullSpeed > bytes) bytes = fullSpeed < kLargestRefill ? fullSpeed : kLargestRefill;
    }
    return groupBlocks * blockAlign > bytes ? groupBlocks * blockAlign : bytes;
}

// Frames of a 16-bit request from a block boundary that the default reader
// of a file decodes straight into the caller's buffer, for a host that asks
// for whole lane groups so (the Python binding): as many of the default
// reader's groups as one top-up of its window holds; 0 where its stage holds
// no group, and then requests of any size go through the stage alike.
// `formatTag` as the file gives it (Xbox ADPCM is IMA ADPCM).
constexpr uint64_t directRequestFrames(uint32_t formatTag, uint32_t channels, uint64_t blockAlign,
                                       uint64_t framesPerBlock) {
    if (channels == 0 || blockAlign == 0) return 0;
    const auto format =
        formatTag == ADPCM_FORMAT_MSADPCM ? adpcmdec_vorn::Format::msAdpcm : adpcmdec_vorn::Format::imaAdpcm;
    const uint64_t blocks =
        laneGroupBlocks(format, framesPerBlock, channels, blockAlign, kDefaultStageSamples, kDefaultWindow);
    if (blocks == 0 || !groupFits(blocks, framesPerBlock, channels, blockAlign, kDefaultStageSamples, kDefaultWindow))
        return 0;
    return refillBytes(blocks, blockAlign, true) / (blocks * blockAlign) * blocks * framesPerBlock;
}

}  // namespace adpcmdec_wav

namespace adpcmdec_wav {
namespace {

// Input bytes offered to one decode call, so that four times as many fit
// the decoder's 32-bit output size.
constexpr uint32_t kLargestCall = 1u << 28;

Step fail(ADPCM_WavReader &r, int32_t error) {
    r.lastError = error;
    return Step::Failed;
}

// The data ends at input offset `endOffset`.
Step endAt(ADPCM_WavReader &r, uint64_t endOffset) {
    learnDataEnd(r, endOffset);
    return Step::End;
}

}  // namespace

Step decodeStep(ADPCM_WavReader &r, int16_t *out, size_t want, size_t &direct) {
    const ADPCM_WavInfo &info = r.info;
    uint64_t feedEnd = r.dataEnd;
    if (r.factPending) {
        const uint64_t factStart = factBlockStart(r);
        if (r.input.position() == factStart) {
            const int32_t err = settleFact(r);
            if (err != ADPCM_WAV_OK) return fail(r, err);
            if (r.position >= r.endFrame) return Step::End;
        } else {
            feedEnd = factStart;  // stop there to look ahead first
        }
        if (!r.factPending) feedEnd = r.dataEnd;
    }
    size_t ready = r.input.ready(feedEnd);
    const auto refill =
        static_cast<size_t>(refillBytes(r.groupBlocks, r.layout.blockAlign, r.input.readsAheadFreely()));
    if (ready < refill && !r.input.atEnd()) {
        const int32_t err = r.input.fill(refill, feedEnd);
        if (err != ADPCM_WAV_OK) return fail(r, err);
        ready = r.input.ready(feedEnd);
    }
    // (An empty window is the end as a short one is, below.)
    ADPCM_DecState *dec = decoderOf(r);
    const uint32_t stageSamples = r.stageSamples;
    const uint32_t channels = info.channels;
    const uint32_t frameBytes = 2 * channels;
    const uint32_t blockFrames = r.layout.framesPerBlock;
    const uint32_t blockAlign = r.layout.blockAlign;
    const uint64_t at = r.input.position() - info.dataOffset;  // data bytes before the window
    const auto intoBlock = static_cast<uint32_t>(at % blockAlign);
    const uint32_t callLimit = ready < kLargestCall ? static_cast<uint32_t>(ready) : kLargestCall;
    auto capped = [&](uint64_t bytes) { return bytes < callLimit ? static_cast<uint32_t>(bytes) : callLimit; };
    // The frames a request takes straight from the decoder: what its room
    // holds (within the decoder's 32-bit output size), up to the end.
    uint32_t outFrames = kLargestCall / frameBytes;
    if (want < outFrames) outFrames = static_cast<uint32_t>(want);
    uint32_t room = outFrames;
    if (r.endFrame - r.position < room) room = static_cast<uint32_t>(r.endFrame - r.position);
    const bool straight = out != nullptr && r.decodedFrame == r.position;

    // A compact reader's stage holds little: whatever the window holds that
    // fits the request goes straight to the caller, from any unit on. The
    // compact build's readers all do so, and leave out the lane groups
    // below (code for vector back-ends that a microcontroller has not).
    if (straight && (ADPCMDEC_COMPACT || r.compact)) {
        // The decoder takes no more whole headers and units than the room
        // holds the frames of, so the window is offered whole.
        uint32_t outBytes = room * frameBytes;
        const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), callLimit, out, &outBytes);
        if (used > 0) {
            r.input.consume(used);
            direct = outBytes / frameBytes;
            r.decodedFrame += direct;
            return Step::Progress;
        }
    }

    // Else whole blocks straight to the caller when the request holds enough
    // of them for the decoder's block-parallel code.
    if (straight && !(ADPCMDEC_COMPACT || r.compact) && intoBlock == 0) {
        uint64_t blocks = room / blockFrames;
        // The decoder takes no more input than a quarter of the output room
        // (in bytes) however few samples the input yields: offered the room
        // of the blocks' frames alone, it would stop inside the last block
        // and leave its rest to a call of its own, out of the vector code.
        uint32_t outBytes = outFrames * frameBytes;
        if (blocks > outBytes / 4 / blockAlign) blocks = outBytes / 4 / blockAlign;
        const uint64_t groupBlocks = r.groupBlocks;
        const bool large = blocks > 0 && blocks * blockFrames * channels >= stageSamples;
        // Whole lane groups only: a part group costs the decoder as much as
        // a full one, and the blocks left over go to the stage in one.
        if (!large) blocks = blocks / groupBlocks * groupBlocks;
        if (large || blocks > 0) {
            const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), capped(blocks * blockAlign), out, &outBytes);
            const uint32_t produced = outBytes / frameBytes;
            r.input.consume(used);
            r.decodedFrame += produced;
            if (used > 0 || produced > 0) {
                direct = produced;
                return Step::Progress;
            }
        }
    }

    // Else to the stage: one lane group (as many whole blocks of it as the
    // stage holds), or the rest of the block the decoder is in, so that the
    // next call starts on a block. The compact build, without lane groups,
    // offers the window whole: the decoder stops where the stage is full.
    uint32_t feed = kLargestCall;
    if (ADPCMDEC_COMPACT) {
        // feed as it is
    } else if (intoBlock != 0) {
        feed = blockAlign - intoBlock;
    } else if (blockFrames * channels <= stageSamples && blockAlign <= stageSamples / 2) {
        uint32_t blocks = stageSamples / (blockFrames * channels);
        if (blocks > stageSamples / 2 / blockAlign) blocks = stageSamples / 2 / blockAlign;  // a quarter of the room
        if (blocks > r.groupBlocks) blocks = r.groupBlocks;
        feed = blocks * blockAlign;
    }
    uint32_t outBytes = stageSamples * 2;
    const uint32_t used = ADPCM_Decode(dec, r.input.bytes(), capped(feed), stageOf(r), &outBytes);
    const uint32_t produced = outBytes / frameBytes;
    r.input.consume(used);
    // What is left is an incomplete header or unit: the end. Short of a
    // header or unit (at most 14 bytes), the window was filled above (below
    // kRefillBytes) as far as the input or the data goes, as every window
    // holds more.
    static_assert(kSmallestWindow >= 14 && kRefillBytes >= 14);
    if (used == 0 && produced == 0) return endAt(r, r.input.position() + ready);
    // The frames before the position (a seek's target inside the block) and
    // at or after the end (a fact count's trim) stay out.
    const uint64_t from = r.decodedFrame;
    r.decodedFrame += produced;
    const uint64_t keepFrom = r.position > from ? r.position : from;
    const uint64_t keepTo = r.endFrame < r.decodedFrame ? r.endFrame : r.decodedFrame;
    r.stageHead = r.stageTail = 0;
    if (keepTo > keepFrom) {
        r.stageHead = static_cast<uint32_t>(keepFrom - from) * channels;
        r.stageTail = static_cast<uint32_t>(keepTo - from) * channels;
    }
    return Step::Progress;
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/error_texts.cpp ----
// The words for each error code.
#include <cstdint>

// ---- src/wavreader/packed_texts.h ----
// Texts one after another in one array, each ended by its NUL, the last by
// the array's own: a walk over them costs less code than a table of
// pointers costs data (and relocations). The error texts and the format
// names are kept so.

#include <cstddef>

namespace adpcmdec_wav {

// How many texts `packed` holds.
template <std::size_t N>
constexpr unsigned packedTextCount(const char (&packed)[N]) {
    unsigned n = 0;
    for (char c : packed) n += c == '\0';
    return n;
}

// The text that `index` others come before. One copy serves all packed
// texts (noinline).
[[gnu::noinline]] inline const char *packedTextAt(const char *packed, unsigned index) {
    for (; index > 0; --index)
        while (*packed++ != '\0') {
        }
    return packed;
}

}  // namespace adpcmdec_wav

namespace {

// In the order of the codes (packed_texts.h), then the text of any other.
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
    "Xbox ADPCM with a block align other than 36 bytes per channel\0"
    "unknown error";

static_assert(adpcmdec_wav::packedTextCount(kTexts) == ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN + 2,
              "one text per error code, and one for others");

}  // namespace

extern "C" ADPCM_WAV_API const char *ADPCM_WavErrorText(int32_t error) {
    auto index = static_cast<uint32_t>(error);
    if (index > ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN) index = ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN + 1;
    return adpcmdec_wav::packedTextAt(kTexts, index);
}
// ---- src/wavreader/fact_settling.cpp ----


namespace adpcmdec_wav {

int32_t settleFact(ADPCM_WavReader &r) {
    const uint64_t enough = r.layout.blockAlign + uint64_t{r.layout.headerBytes};
    uint64_t ahead = 0;
    const int32_t err = r.input.lookAhead(enough, r.dataEnd, ahead);
    if (err != ADPCM_WAV_OK) return err;
    if (ahead >= enough) {
        r.factPending = false;
        r.info.warnings |= ADPCM_WAV_WARN_FACT_IGNORED;
        return ADPCM_WAV_OK;
    }
    // Short of the block and a header: the data ends there. (Input that can
    // neither seek nor tell its size counts no more than its window holds,
    // and the open refuses a window too small for this there.)
    learnDataEnd(r, r.input.position() + ahead);
    return ADPCM_WAV_OK;
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/format_names.cpp ----
// Names of WAVE format tags, for hosts that describe files they cannot read.
#include <cstdint>
#include <iterator>


namespace {

// The tags, and their names in the same order (packed_texts.h), then the
// name of any other tag.
constexpr uint16_t kTags[] = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x0010, 0x0011, 0x0031,
                              0x0040, 0x0050, 0x0055, 0x0069, 0x0161, 0x2000, 0xFFFE};
constexpr char kNames[] =
    "PCM\0"
    "Microsoft ADPCM\0"
    "IEEE float\0"
    "A-law\0"
    "mu-law\0"
    "OKI ADPCM\0"
    "IMA ADPCM\0"
    "GSM 6.10\0"
    "G.721 ADPCM\0"
    "MPEG\0"
    "MPEG layer 3\0"
    "Xbox ADPCM\0"
    "Windows Media Audio\0"
    "AC-3\0"
    "WAVE_FORMAT_EXTENSIBLE\0"
    "unknown format";

static_assert(adpcmdec_wav::packedTextCount(kNames) == std::size(kTags) + 1, "one name per tag, and one for others");

}  // namespace

extern "C" ADPCM_WAV_API const char *ADPCM_WavFormatName(uint32_t formatTag) {
    unsigned i = 0;
    while (i < std::size(kTags) && kTags[i] != formatTag) ++i;
    return adpcmdec_wav::packedTextAt(kNames, i);
}
// ---- src/wavreader/header_reader.cpp ----
// ---- src/wavreader/header_reader.h ----
// The walk over a RIFF or RF64 WAVE file's chunks, up to the first byte of
// the data chunk and after it.

#include <cstdint>


namespace adpcmdec_wav {

inline constexpr uint16_t kTagPcm = 0x0001;
inline constexpr uint16_t kTagMsAdpcm = 0x0002;
inline constexpr uint16_t kTagFloat = 0x0003;
inline constexpr uint16_t kTagALaw = 0x0006;
inline constexpr uint16_t kTagMuLaw = 0x0007;
inline constexpr uint16_t kTagImaAdpcm = 0x0011;
inline constexpr uint16_t kTagXboxAdpcm = 0x0069;
inline constexpr uint16_t kTagExtensible = 0xFFFE;

// The format code the decoder is given: Xbox ADPCM is the IMA ADPCM
// bitstream and block layout under a tag of its own.
inline uint32_t decoderTagOf(uint32_t formatTag) { return formatTag == kTagXboxAdpcm ? kTagImaAdpcm : formatTag; }

struct HeaderFacts {
    bool haveFact = false;      // a fact count to apply (see factFrames)
    uint64_t claimedBytes = 0;  // set where the walk reaches the data (info.dataBytesClaimed)
};

// One walk over chunk headers (walkChunks) serves both ends of the data:
// before it, up to the data chunk, reading fmt, fact and ds64 on the way;
// after it, on input that can seek, listing chunks to the end of the input.
struct ChunkWalk {
    ByteInput &in;
    ChunkList chunks;
    ADPCM_WavInfo &info;
    HeaderFacts facts;
    uint64_t inputSize = kUnknown;  // kUnknown before the data: a chunk there past the input's end would leave no data
    bool afterData = false, rf64 = false;
    bool haveFormat = false, haveDs64 = false, haveFactChunk = false;
    uint32_t factValue = 0;
    uint64_t ds64Data = 0, ds64Samples = 0;
};

// The walk from the input's position. Before the data (the input after the
// RIFF header): fills the fmt-chunk fields of `w.info`, factFrames,
// dataBytesClaimed and dataOffset, and `w.facts`, leaving the input at the
// first data byte, and lists the other chunks before the data; returns 0 or
// the error, the format itself not judged here. With `w.afterData` set and
// the input moved after the data chunk: lists the chunks from there to the
// end of the input (`w.inputSize`, kUnknown when not known, cuts a size
// that claims more than is there), seeking over their bodies; stops at an
// RF64 size that only a ds64 table gives, and at bytes that are not a chunk
// header. Leaves the input anywhere after where it started; 0 or the
// input's error.
int32_t walkChunks(ChunkWalk &w);

}  // namespace adpcmdec_wav

#include <cstring>


namespace adpcmdec_wav {
namespace {

// Bytes of a fmt chunk that are looked at: the 18 fixed ones, the 22 of
// WAVE_FORMAT_EXTENSIBLE and the extra data the decoder can use after them.
constexpr uint32_t kFmtBytesRead = 18 + 22 + ADPCM_WAV_EXTRA_KEPT + 8;
constexpr uint32_t kExtensibleBytes = 22;  // union word, channel mask, sub-format GUID

// A WAVE_FORMAT_EXTENSIBLE sub-format GUID is the format tag followed by
// this fixed tail (the KSDATAFORMAT_SUBTYPE base).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The extra data as the decoder sees it: `leadBytes` of `lead` (the union
// word of one WAVE_FORMAT_EXTENSIBLE layout, below), then what was kept of
// `found` bytes; the rest of info.extraData is 0.
void keepExtra(ADPCM_WavInfo &info, const uint8_t *lead, uint32_t leadBytes, const uint8_t *bytes, uint32_t kept,
               uint32_t found) {
    info.extraSize = leadBytes + found;
    // One pass over the kept bytes costs less code than three calls.
    for (uint32_t i = 0; i < ADPCM_WAV_EXTRA_KEPT; ++i) {
        const uint32_t j = i - leadBytes;  // wraps round below leadBytes
        info.extraData[i] = j < kept ? bytes[j] : 0;
    }
    for (uint32_t i = 0; i < leadBytes; ++i) info.extraData[i] = lead[i];
}

// Which of the two WAVE_FORMAT_EXTENSIBLE layouts a file uses. Both put the
// union word first and the sub-format GUID after the channel mask; they
// differ in what the union word and the bytes after the GUID are:
//  - samples per block in the union word, and for Microsoft ADPCM the
//    coefficient count and pairs after the GUID;
//  - ffmpeg's: the valid bits (4) in the union word, and the whole extra data
//    of a plain fmt chunk (samples per block, for Microsoft ADPCM the count
//    and pairs) after the GUID.
// ffmpeg's is taken when the bytes after the GUID hold the format's leading
// words (for Microsoft ADPCM, all the pairs they count) and the union word
// is not the samples per block the block align gives while the bytes after
// the GUID start with it, or the union word equals the bits per sample.
bool isFfmpegLayout(const ADPCM_WavInfo &info, uint16_t unionWord, const uint8_t *after, uint32_t afterKept,
                    uint32_t afterFound) {
    const bool ms = info.formatTag == kTagMsAdpcm;
    const uint32_t leading = ms ? 4 : 2;
    if (afterKept < leading) return false;  // afterKept <= afterFound
    if (ms && afterFound < 4u + 4u * readLe16(after + 2)) return false;
    BlockLayout layout;  // read only where blockLayoutFor sets it
    const uint32_t expected = blockLayoutFor(decoderTagOf(info.formatTag), info.channels, info.blockAlign, layout)
                                  ? layout.framesPerBlock
                                  : 0;
    if (expected != 0 && unionWord == expected) return false;
    return (expected != 0 && readLe16(after) == expected) || unionWord == info.bitsPerSample;
}

int32_t parseFormat(const uint8_t *body, uint32_t kept, uint32_t size, ADPCM_WavInfo &info) {
    if (size < 16) return ADPCM_WAV_ERR_FMT_SHORT;
    info.fileFormatTag = readLe16(body);
    info.formatTag = info.fileFormatTag;
    info.channels = readLe16(body + 2);
    info.sampleRate = readLe32(body + 4);
    info.blockAlign = readLe16(body + 12);
    info.bitsPerSample = readLe16(body + 14);
    uint32_t cbSize = 0;
    if (size >= 18) {
        cbSize = readLe16(body + 16);
        if (cbSize > size - 18) cbSize = size - 18;
    }
    const uint8_t *extra = body + 18;
    // What the decoder gets: for a plain fmt chunk its extra data; for
    // WAVE_FORMAT_EXTENSIBLE, in ffmpeg's layout, what follows the GUID, and
    // in the other one the union word as samples per block, then what
    // follows the GUID.
    const uint8_t *keep = extra;
    uint32_t extraKept = kept > 18 ? (kept - 18 < cbSize ? kept - 18 : cbSize) : 0;
    uint32_t found = cbSize, lead = 0;
    if (info.fileFormatTag == kTagExtensible) {
        if (cbSize < kExtensibleBytes) return ADPCM_WAV_ERR_EXTENSIBLE_SHORT;
        const uint8_t *guid = extra + 6;
        if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0) return ADPCM_WAV_ERR_EXTENSIBLE_GUID;
        info.formatTag = readLe16(guid);
        info.channelMask = readLe32(extra + 2);
        keep = extra + kExtensibleBytes;
        extraKept -= kExtensibleBytes;
        found -= kExtensibleBytes;
        lead = isFfmpegLayout(info, readLe16(extra), keep, extraKept, found) ? 0 : 2;
    }
    keepExtra(info, extra, lead, keep, extraKept, found);
    return ADPCM_WAV_OK;
}

// A chunk id compared as one word (le_bytes.h), in the order of ChunkKind.
constexpr char kReadIds[] = "datafmt factds64";
enum ChunkKind : unsigned { kData, kFmt, kFact, kDs64, kOther };

ChunkKind kindOf(const uint8_t *id) {
    uint32_t have, known;
    std::memcpy(&have, id, 4);
    unsigned k = 0;
    for (; k < kOther; ++k) {
        std::memcpy(&known, kReadIds + 4 * k, 4);
        if (have == known) break;
    }
    return static_cast<ChunkKind>(k);
}

// A RIFF chunk id is four printable ASCII characters; anything else after
// the data is a writer's padding or junk, not a chunk.
bool looksLikeId(const uint8_t *id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// The data chunk, its body at `body` and its header's size field `size`:
// what its size and the fact count say.
int32_t takeData(const ChunkWalk &s, uint32_t size, uint64_t body, ADPCM_WavInfo &info, HeaderFacts &facts) {
    if (!s.haveFormat) return ADPCM_WAV_ERR_FMT_AFTER_DATA;
    info.dataOffset = body;
    uint64_t claimed = size;
    if (s.rf64 && size == 0xFFFFFFFFu) {
        if (!s.haveDs64) return ADPCM_WAV_ERR_DS64;
        claimed = s.ds64Data;
    }
    // Streaming writers leave the size at 0 or 0xFFFFFFFF (RF64: 0 in ds64).
    if (claimed == 0 || claimed == 0xFFFFFFFFu || isUnknown(claimed)) claimed = kUnknown;
    info.dataBytesClaimed = facts.claimedBytes = claimed;
    if (s.haveFactChunk) {
        uint64_t fact = s.factValue;
        if (s.rf64 && fact == 0xFFFFFFFFu && s.haveDs64) fact = s.ds64Samples;
        info.factFrames = fact;
        // A zero count in a stream of unknown length is a streaming
        // writer's placeholder, not a count.
        facts.haveFact = fact != 0 || isKnown(claimed);
    }
    return ADPCM_WAV_OK;
}

}  // namespace

int32_t walkChunks(ChunkWalk &w) {
    ByteInput &in = w.in;

    for (;;) {
        // After the data, the end of the input ends the list.
        static_assert(ADPCM_WAV_ERR_NO_DATA == ADPCM_WAV_ERR_NO_FMT + 2);
        int32_t err = w.afterData ? ADPCM_WAV_OK : ADPCM_WAV_ERR_NO_FMT + 2 * w.haveFormat;
        const uint8_t *at = in.need(8, err, err);
        if (at == nullptr) return err;
        // `at` stays valid until the next read: the list takes the header
        // before the body is read.
        const uint32_t size = readLe32(at + 4);
        if (w.afterData && !looksLikeId(at)) return ADPCM_WAV_OK;
        const ChunkKind kind = kindOf(at);
        in.consume(8);
        const uint64_t body = in.position();

        if (!w.afterData && kind == kData) return takeData(w, size, body, w.info, w.facts);
        if (w.rf64 && size == 0xFFFFFFFFu) return w.afterData ? ADPCM_WAV_OK : ADPCM_WAV_ERR_CHUNK_SIZE;
        if (kind == kOther) {
            w.chunks.note(at, body, w.inputSize);
        } else if (w.afterData) {
        } else if (kind == kFmt && !w.haveFormat) {
            const uint32_t want = size < kFmtBytesRead ? size : kFmtBytesRead;
            if ((at = in.need(want, ADPCM_WAV_ERR_FMT_CUT, err)) == nullptr) return err;
            if ((err = parseFormat(at, want, size, w.info)) != ADPCM_WAV_OK) return err;
            w.haveFormat = true;
        } else if (kind == kFact && size >= 4 && !w.haveFactChunk) {
            if ((at = in.need(4, ADPCM_WAV_ERR_FACT_CUT, err)) == nullptr) return err;
            w.factValue = readLe32(at);
            w.haveFactChunk = true;
        } else if (kind == kDs64 && w.rf64 && !w.haveDs64) {
            // RIFF size, data size, sample count (64 bits each), then a table
            // of other chunks' sizes.
            if (size < 24) return ADPCM_WAV_ERR_DS64;
            if ((at = in.need(24, ADPCM_WAV_ERR_DS64, err)) == nullptr) return err;
            w.ds64Data = readLe64(at + 8);
            w.ds64Samples = readLe64(at + 16);
            w.haveDs64 = true;
        }
        // The chunk is padded to an even length.
        if ((err = in.moveTo(body + size + (size & 1))) != ADPCM_WAV_OK) return err;
    }
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/interface.cpp ----
// The exported functions of libadpcmdec_wav.
#include <cstddef>
#include <cstdint>
#include <cstring>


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
// ---- src/wavreader/reader_memory.cpp ----


namespace adpcmdec_wav {
namespace {

// Below kFullStageWindow (and from kSmallestWindow on) the window and its
// stage take w + 2 * ((w - 64) & ~1) bytes: 3w - 128 for an even window, 3w
// - 130 for an odd one, rising with w. A reader fits in memory of `mem`
// bytes when they take no more than `room` = mem rounded down to 16, less
// the record; the largest such window is the larger of the largest even and
// the largest odd one.
constexpr uint32_t largestWindowBelowFullStage(uint32_t room) {
    static_assert(kSmallestStageSamples == 64);
    const uint32_t even = (room + 128) / 3 & ~1u;
    uint32_t odd = (room + 130) / 3;
    if (odd % 2 == 0) --odd;
    return even > odd ? even : odd;
}

static_assert(stageSamplesFor(kDefaultWindow) == kDefaultStageSamples);
// The smallest window with the default stage; from there on the total
// grows by the window alone.
constexpr uint32_t kFullStageWindow = kSmallestStageSamples + kDefaultStageSamples;
static_assert(stageSamplesFor(kFullStageWindow) == kDefaultStageSamples &&
              stageSamplesFor(kFullStageWindow - 1) < kDefaultStageSamples);
static_assert(kRecordBytes % 16 == 0 && totalFor(kFullStageWindow) < UINT32_MAX / 2);
// The solved window is the largest that fits, in memory of each size from
// the smallest reader's to the full stage's (the sizes where it changes and
// the ones just below), checked in parts that each stay within a compiler's
// limit of steps in one constant evaluation.
constexpr bool solvedWindowsFit(uint32_t part) {
    constexpr uint32_t kPart = 2048;
    const uint32_t from = kSmallestWindow + part * kPart;
    for (uint32_t w = from; w < from + kPart && w < kFullStageWindow; ++w) {
        const uint64_t sizes[] = {totalFor(w), totalFor(w + 1) - 1};
        for (const uint64_t mem : sizes) {
            const uint32_t found = largestWindowBelowFullStage(static_cast<uint32_t>(mem) / 16 * 16 - kRecordBytes);
            if (found < kSmallestWindow || totalFor(found) > mem || totalFor(found + 1) <= mem) return false;
        }
    }
    return true;
}
static_assert((kFullStageWindow - kSmallestWindow + 2047) / 2048 == 16);
static_assert(solvedWindowsFit(0) && solvedWindowsFit(1));
static_assert(solvedWindowsFit(2) && solvedWindowsFit(3));
static_assert(solvedWindowsFit(4) && solvedWindowsFit(5));
static_assert(solvedWindowsFit(6) && solvedWindowsFit(7));
static_assert(solvedWindowsFit(8) && solvedWindowsFit(9));
static_assert(solvedWindowsFit(10) && solvedWindowsFit(11));
static_assert(solvedWindowsFit(12) && solvedWindowsFit(13));
static_assert(solvedWindowsFit(14) && solvedWindowsFit(15));
static_assert(totalFor(kSmallestWindow) <= 2048, "the smallest reader fits 2 KiB");
// A memory input needs no window: the header's promise.
static_assert(totalFor(kSmallestWindow) - kSmallestWindow == kRecordBytes + 2 * kSmallestStageSamples);
// The stage starts 2-aligned and the window follows it.
static_assert(kRecordBytes % 2 == 0);

}  // namespace

// The largest window whose reader's size is within 32 bits: there and below
// the sums stay within 32 bits too.
constexpr uint32_t kLargestWindow = 0xFFFFFFF0u - kRecordBytes - 2 * kDefaultStageSamples;
static_assert(totalFor(kLargestWindow) <= UINT32_MAX && totalFor(kLargestWindow + 1) > UINT32_MAX);

uint32_t readerSizeFor(uint32_t windowBytes) {
    uint32_t window = windowBytes == 0 ? kDefaultWindow : windowBytes;
    if (window < kSmallestWindow) window = kSmallestWindow;
    if (window > kLargestWindow) return 0;
    return (window + kRecordBytes + 2 * stageSamplesFor(window) + 15) & ~15u;
}

bool placeReader(ADPCM_WavReader &r, uint32_t mem, const ADPCM_WavIO *io, const uint8_t *data, size_t size) {
    uint32_t samples, window = 0;
    if (io == nullptr) {
        if (mem < kRecordBytes + 2 * kSmallestStageSamples) return false;
        samples = (mem - kRecordBytes) / 2 / 2 * 2;
        if (samples > kDefaultStageSamples) samples = kDefaultStageSamples;
    } else {
        if (mem < totalFor(kSmallestWindow)) return false;
        // The largest window whose reader fits: beyond the window that fills
        // the stage, all the rest of the memory; below it, solved for.
        const uint32_t room = (mem & ~15u) - kRecordBytes;
        samples = kDefaultStageSamples;
        if (mem >= totalFor(kFullStageWindow)) {
            window = room - 2 * kDefaultStageSamples;  // at least kFullStageWindow: the default stage
        } else {
            window = largestWindowBelowFullStage(room);
            samples = stageSamplesFor(window);
        }
    }
    r.stageSamples = samples;
    // The window follows the stage.
    const auto inputAt =
        static_cast<uint32_t>(reinterpret_cast<unsigned char *>(&r.input) - reinterpret_cast<unsigned char *>(&r));
    r.input.open(io, data, size, kRecordBytes + 2 * samples - inputAt, window);
    return true;
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/reader_open.cpp ----
// Opening a reader: the header, the judgement of the format, the decoder's
// set-up, what the frame count can be known to be, and the chunks after the
// data.
#include <cstring>

#include "adpcmdec_vorn.h"

namespace adpcmdec_wav {
namespace {

// Xbox ADPCM blocks: a 4-byte header and 32 bytes of codes per channel.
constexpr uint32_t kXboxBlockBytes = 36;

// The decoder's own refusals, asked one by one so that each has its reason.
// Out of line, it leaves the open's registers alone (less code on 32-bit
// targets).
[[gnu::noinline]] int32_t judgeFormat(const ADPCM_WavInfo &info, BlockLayout &layout) {
    const uint32_t tag = decoderTagOf(info.formatTag);
    if (tag != kTagMsAdpcm && tag != kTagImaAdpcm) return ADPCM_WAV_ERR_FORMAT;
    if (info.bitsPerSample != 4) return ADPCM_WAV_ERR_BITS;
    if (info.channels != 1 && info.channels != 2) return ADPCM_WAV_ERR_CHANNELS;
    if (info.blockAlign == 0) return ADPCM_WAV_ERR_BLOCK_ALIGN_ZERO;
    if (info.sampleRate == 0) return ADPCM_WAV_ERR_SAMPLE_RATE_ZERO;
    if (info.formatTag == kTagXboxAdpcm && info.blockAlign != kXboxBlockBytes * info.channels)
        return ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN;
    if (!blockLayoutFor(tag, info.channels, info.blockAlign, layout)) return ADPCM_WAV_ERR_BLOCK_ALIGN;
    return ADPCM_WAV_OK;
}

// Whether the extra data's samples per block agree with the block align.
// Xbox ADPCM writers store 64 there, the codes per channel of a block, which
// decodes to 65 frames with the header's sample.
bool declaredFramesAgree(const ADPCM_WavInfo &info, uint32_t framesPerBlock) {
    const uint32_t declared = info.declaredFramesPerBlock;
    return declared == 0 || declared == framesPerBlock ||
           (info.formatTag == kTagXboxAdpcm && declared == framesPerBlock - 1);
}

// Formats whose frames all have blockAlign bytes, so that a host may still
// describe them.
bool hasFixedFrames(uint32_t tag) { return tag == kTagPcm || tag == kTagFloat || tag == kTagALaw || tag == kTagMuLaw; }

// The lane group the reader decodes at once, and whether it is compact: a
// reader smaller than the default one whose stage or window cannot hold the
// least lane group of this stream's blocks decodes what its window holds
// straight to the caller instead (decode_step.cpp). The compact build's
// reader always does.
void planLaneGroups(ADPCM_WavReader &r) {
    if (ADPCMDEC_COMPACT) {  // no lane groups to plan, and none of their code to link
        r.groupBlocks = kLeastGroupChannelBlocks / r.info.channels;
        r.compact = true;
        return;
    }
    const BlockLayout &l = r.layout;
    const adpcmdec_vorn::Format format =
        adpcmdec_vorn::framingOf(decoderTagOf(r.info.formatTag), r.info.channels)->format;
    const uint64_t window = r.input.capacity();
    const uint64_t blocks =
        laneGroupBlocks(format, l.framesPerBlock, r.info.channels, l.blockAlign, r.stageSamples, window);
    r.groupBlocks = static_cast<uint32_t>(blocks);
    const bool smaller = r.stageSamples < kDefaultStageSamples || !r.input.holds(kDefaultWindow);
    r.compact = smaller && !groupFits(blocks, l.framesPerBlock, r.info.channels, l.blockAlign, r.stageSamples, window);
}

int32_t setUpDecoder(ADPCM_WavReader &r) {
    uint32_t outRoom, stateSize;  // both set where the call succeeds
    if (ADPCM_GetDecBufferSize(4096, &outRoom, &stateSize) == 0 || stateSize > kDecoderRoom)
        return ADPCM_WAV_ERR_DECODER;
    const ADPCM_WavInfo &info = r.info;
    // The decoder takes the extra data as 16-bit words in host order (at any
    // alignment), and reads no word that extraSize does not hold whole; the
    // bytes after those kept are 0 (a lone last byte becomes a word of its
    // own, which the decoder never reads).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint8_t *const words = info.extraData;  // the file's words are the host's
#else
    uint16_t words[ADPCM_WAV_EXTRA_KEPT / 2];
    for (uint32_t i = 0; i < ADPCM_WAV_EXTRA_KEPT / 2; ++i) words[i] = readLe16(info.extraData + 2 * i);
#endif
    const uint32_t bytes = info.extraSize < ADPCM_WAV_EXTRA_KEPT ? info.extraSize : ADPCM_WAV_EXTRA_KEPT;
    ADPCM_FormatInfo description;  // every field set below
    description.formatTag = decoderTagOf(info.formatTag);
    description.channels = info.channels;
    description.sampleRate = info.sampleRate;
    description.blockAlign = info.blockAlign;
    description.bitsPerSample = info.bitsPerSample;
    description.extraSize = static_cast<uint16_t>(bytes);
    description.extraData = words;
    return ADPCM_InitDecoder(r.decoder, &description) != nullptr ? ADPCM_WAV_OK : ADPCM_WAV_ERR_DECODER;
}

// Reads a RIFF or RF64 WAVE header up to the first byte of the data chunk
// (walkChunks), setting the container.
int32_t readHeader(ChunkWalk &w) {
    int32_t err;
    const uint8_t *riff = w.in.need(12, ADPCM_WAV_ERR_NOT_WAVE, err);
    if (riff == nullptr) return err;
    w.rf64 = sameId(riff, "RF64") || sameId(riff, "BW64");
    if ((!sameId(riff, "RIFF") && !w.rf64) || !sameId(riff + 8, "WAVE")) return ADPCM_WAV_ERR_NOT_WAVE;
    w.info.container = w.rf64 ? ADPCM_WAV_CONTAINER_RF64 : ADPCM_WAV_CONTAINER_RIFF;
    w.in.consume(12);
    return walkChunks(w);
}

}  // namespace

int32_t openReader(ADPCM_WavReader &r) {
    auto *const cleared = reinterpret_cast<unsigned char *>(&r.framesExact);
    std::memset(cleared, 0, static_cast<size_t>(reinterpret_cast<unsigned char *>(&r.headerFrames) - cleared));
    ADPCM_WavInfo &info = r.info;
    info.frames = info.dataBytes = info.dataBytesClaimed = info.factFrames = kUnknown;
    r.dataEnd = r.endFrame = kUnknown;

    ChunkWalk walk{r.input, ChunkList(r), info, {}};
    const HeaderFacts &facts = walk.facts;
    int32_t err = readHeader(walk);
    if (err != ADPCM_WAV_OK) return err;

    // The data bytes: as claimed, cut to what the input holds when its size
    // is known; to the end of the input when no size is claimed. A size
    // beyond kLargestDataEnd (a 64-bit ds64 field holds whatever a writer
    // left there) is data to the end of whatever input there is.
    const uint64_t room = info.dataOffset < kLargestDataEnd ? kLargestDataEnd - info.dataOffset : 0;
    uint64_t present = facts.claimedBytes;
    // The bytes a seek may reach (in frames below): the claimed ones;
    // without a claim, no more than any input holds (a frame's block offset
    // would wrap).
    r.headerFrames = present < room ? present : room;
    if (isKnown(present) && present > room) present = room;
    const uint64_t inputSize = r.input.totalSize();
    if (isKnown(inputSize)) {
        uint64_t held = inputSize > info.dataOffset ? inputSize - info.dataOffset : 0;
        if (held > room) held = room;
        if (held < present) {
            if (isKnown(present)) info.warnings |= ADPCM_WAV_WARN_CUT_SHORT;
            present = held;
        }
        r.framesExact = true;
    }
    if (isUnknown(facts.claimedBytes)) info.warnings |= ADPCM_WAV_WARN_SIZE_UNKNOWN;
    info.dataBytes = present;
    if (isKnown(present)) r.dataEnd = info.dataOffset + present;

    if (info.extraSize >= 2) info.declaredFramesPerBlock = readLe16(info.extraData);
    if (info.formatTag == kTagMsAdpcm && info.extraSize >= 4) info.coefficientPairs = readLe16(info.extraData + 2);

    if ((err = judgeFormat(info, r.layout)) != ADPCM_WAV_OK) {
        if (err == ADPCM_WAV_ERR_FORMAT && hasFixedFrames(info.formatTag) && info.blockAlign > 0 && isKnown(present))
            info.frames = present / info.blockAlign;
        return err;
    }
    if ((err = setUpDecoder(r)) != ADPCM_WAV_OK) return err;
    const BlockLayout &layout = r.layout;
    info.framesPerBlock = layout.framesPerBlock;
    r.headerFrames = layout.framesInData(r.headerFrames);
    planLaneGroups(r);
    if (!declaredFramesAgree(info, layout.framesPerBlock)) info.warnings |= ADPCM_WAV_WARN_FRAMES_PER_BLOCK;

    // Where reading may still find the data cut short, a fact count is only
    // judged once it gets there (below).
    if (isKnown(present)) countData(r, present, facts.haveFact, r.framesExact || !facts.haveFact);
    if (!r.framesExact && facts.haveFact && isUnknown(r.endFrame)) {
        // Whether the data holds what the header claims shows only when
        // reading gets there: the fact count is judged once reading reaches
        // the block it falls in (or the end), and until then the count above
        // assumes the data is whole.
        r.factPending = true;
        r.factBlock = info.factFrames > 0 ? (info.factFrames - 1) / layout.framesPerBlock : 0;
        // Input that can neither seek nor tell its size settles the count
        // by holding its block and the next header in the window.
        if (!r.input.canSeek() && !r.input.holds(uint64_t{layout.blockAlign} + layout.headerBytes))
            return ADPCM_WAV_ERR_MEMORY;
    }
    if (r.input.canSeek() && isKnown(present) && present == facts.claimedBytes) {
        // The chunks after the data; a walk that fails ends the list there.
        walk.afterData = true;
        walk.inputSize = inputSize;
        if (r.input.moveTo(info.dataOffset + present + (present & 1)) == ADPCM_WAV_OK) walkChunks(walk);
        if ((err = r.input.moveTo(info.dataOffset)) != ADPCM_WAV_OK) return err;
    }
    r.magic = kReaderMagic;
    return ADPCM_WAV_OK;
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/reading.cpp ----
// Reading frames: staged frames first, then decode steps until the request
// is met or the stream ends. 16-bit requests take frames straight from the
// decoder; float ones convert from the stage.
#include <cstring>


namespace adpcmdec_wav {

size_t readFrames(ADPCM_WavReader &r, Samples out, size_t frames) {
    const unsigned channels = r.info.channels;
    size_t done = 0;
    while (done < frames) {
        const size_t at = done * channels;
        if (r.stageTail > r.stageHead) {
            size_t take = (r.stageTail - r.stageHead) / channels;
            if (take > frames - done) take = frames - done;
            const int16_t *staged = stageOf(r) + r.stageHead;
            const size_t n = take * channels;
            if (out.f32 != nullptr) {
                // The scaling of libsndfile and soundfile; a power of two, so exact.
                for (size_t i = 0; i < n; ++i) out.f32[at + i] = static_cast<float>(staged[i]) * (1.0f / 32768.0f);
            } else {
                std::memcpy(out.s16 + at, staged, n * sizeof(int16_t));
            }
            r.stageHead += static_cast<uint32_t>(n);
            r.position += take;
            done += take;
            continue;
        }
        if (r.position >= r.endFrame) break;
        size_t direct = 0;
        const Step step = decodeStep(r, out.f32 != nullptr ? nullptr : out.s16 + at, frames - done, direct);
        if (step != Step::Progress) break;
        r.position += direct;
        done += direct;
    }
    return done;
}

}  // namespace adpcmdec_wav
// ---- src/wavreader/seeking.cpp ----
// Seeking by frame. A seek is judged first (past the end, backward on input
// that cannot seek), then served where the decoder is when the target is
// staged or later in its block, else by moving the input to the target's
// block. A move that fails is undone where the input can seek: the reader
// goes back to the frame it was at, which needs no judging.
#include "adpcmdec_vorn.h"

namespace adpcmdec_wav {
namespace {

// Puts the decoder at the start of block `block`.
int32_t moveToBlock(ADPCM_WavReader &r, uint64_t block) {
    const int32_t err = r.input.moveTo(r.info.dataOffset + block * r.layout.blockAlign);
    if (err != ADPCM_WAV_OK) return err;
    ADPCM_FlushDecoder(decoderOf(r));
    r.decodedFrame = block * r.layout.framesPerBlock;
    r.position = r.decodedFrame;
    r.stageHead = r.stageTail = 0;
    return ADPCM_WAV_OK;
}

// With the input moved to `offset` (past the first data byte) and no byte
// there: whether the input ends exactly at `offset`, or before it, the seek
// callback having succeeded beyond the end of the input (as fseek does).
// Looks at the byte before; leaves the input at `offset`.
int32_t inputEndsAt(ADPCM_WavReader &r, uint64_t offset, bool &endsThere) {
    int32_t err = r.input.moveTo(offset - 1);
    if (err == ADPCM_WAV_OK) err = r.input.fill(1, offset);
    endsThere = err == ADPCM_WAV_OK && r.input.ready(offset) == 1;
    if (endsThere) r.input.consume(1);
    return err;
}

// With the input of unknown length (so not memory) just moved to a block:
// where it moved by the seek callback (which may succeed beyond the end of
// the input, as fseek does) to a block after the first and nothing is
// there, the data ends there or before, and then
// ADPCM_WAV_ERR_SEEK_PAST_END when before. 0 or the input's error else.
int32_t checkLanding(ADPCM_WavReader &r) {
    const uint64_t at = r.input.position();
    if (!r.input.canSeek() || at <= r.info.dataOffset) return ADPCM_WAV_OK;
    int32_t err = r.input.fill(1, r.dataEnd);
    bool endsThere = true;
    if (err == ADPCM_WAV_OK && r.input.ready(r.dataEnd) == 0) err = inputEndsAt(r, at, endsThere);
    return err == ADPCM_WAV_OK && !endsThere ? ADPCM_WAV_ERR_SEEK_PAST_END : err;
}

// Decodes on, dropping the frames, until frame `upTo` is decoded or the end
// of the data shows. 0 or the input's error.
int32_t decodeOn(ADPCM_WavReader &r, uint64_t upTo) {
    while (!r.framesExact && r.decodedFrame <= upTo) {
        size_t direct = 0;
        const Step step = decodeStep(r, nullptr, 0, direct);
        if (step == Step::Failed) return r.lastError;
        if (step == Step::End) break;
    }
    return ADPCM_WAV_OK;
}

// A target past the end that input without a seek callback found: the
// reader stays at the end.
int32_t stopAtTheEnd(ADPCM_WavReader &r) {
    r.position = r.endFrame;
    r.stageHead = r.stageTail = 0;
    return ADPCM_WAV_ERR_SEEK_PAST_END;
}

// With the position at `target` and the decoder at or before it, in its
// block: is the target within the data? On input of unknown length the
// reader decodes on to it, dropping the frames before it, which reading
// would do next anyway; there the end shows (and the fact count settles)
// without a look ahead that a small window could not hold. A target past
// the end leaves input that cannot seek at the end (a target of kUnknown
// reads on to the end).
int32_t confirmTarget(ADPCM_WavReader &r, uint64_t target) {
    const int32_t err = decodeOn(r, target);  // nothing where the length is known
    if (err != ADPCM_WAV_OK) return err;
    if (target <= r.endFrame) return ADPCM_WAV_OK;
    return r.input.canSeek() ? ADPCM_WAV_ERR_SEEK_PAST_END : stopAtTheEnd(r);
}

// The refusals that need no move of the input: a target past the end, or
// before the position on input without a seek callback.
int32_t refusal(ADPCM_WavReader &r, uint64_t target) {
    if (target > r.headerFrames) return ADPCM_WAV_ERR_SEEK_PAST_END;
    // Input that cannot seek, asked for a frame past an end that the header
    // did not show, reads on to the end and stays there, as it does when it
    // must read on to find the end. Where it stops so does not depend on how
    // far the reader happened to look ahead before.
    if (target > r.endFrame) return r.input.canSeek() ? ADPCM_WAV_ERR_SEEK_PAST_END : confirmTarget(r, kUnknown);
    // Without a seek callback only forward: even where the bytes happen to
    // be at hand, so that what works does not depend on buffering.
    if (!r.input.canSeek() && target < r.position) return ADPCM_WAV_ERR_SEEK_BACKWARD;
    return ADPCM_WAV_OK;
}

// Frames already staged: true when the seek is served so.
bool seekInTheStage(ADPCM_WavReader &r, uint64_t target) {
    const unsigned channels = r.info.channels;
    const uint64_t staged = (r.stageTail - r.stageHead) / channels;
    if (target < r.position || target - r.position > staged) return false;
    r.stageHead += static_cast<uint32_t>((target - r.position) * channels);
    r.position = target;
    return true;
}

// Moves the decoder to the start of block `block` and checks where the
// input landed.
int32_t moveAndLand(ADPCM_WavReader &r, uint64_t block) {
    const int32_t err = moveToBlock(r, block);
    return err != ADPCM_WAV_OK || r.framesExact ? err : checkLanding(r);
}

// Moves the decoder to the block of `target` and the position to `target`.
// On failure the reader may be left anywhere before the target (at the end
// of the stream, on input without a seek callback).
int32_t moveToTarget(ADPCM_WavReader &r, uint64_t target) {
    const uint64_t perBlock = r.layout.framesPerBlock;
    const uint64_t block = target / perBlock;
    if (target >= r.decodedFrame && block * perBlock <= r.decodedFrame) {
        // Later in the block the decoder is in: decode on and drop (never
        // more than a block).
        r.stageHead = r.stageTail = 0;
        r.position = target;
        return confirmTarget(r, target);
    }
    // (A block before the input's position on input without a seek
    // callback: the move refuses it, ADPCM_WAV_ERR_SEEK_BACKWARD, nothing
    // changed.)
    int32_t err = ADPCM_WAV_OK;
    if (r.factPending && block >= r.factBlock) {
        // A pending fact count is settled at its block first, as it may put
        // the end before the target. (Input without a seek callback that
        // ends on the way finds its end below, by decoding on.)
        err = moveAndLand(r, r.factBlock);
        if (err == ADPCM_WAV_OK && r.input.position() == factBlockStart(r)) err = settleFact(r);
        if (err == ADPCM_WAV_OK && target > r.endFrame) err = confirmTarget(r, target);
        if (err != ADPCM_WAV_OK) return err;
    }
    // (Input without a seek callback that ends while skipping stops there,
    // where decoding on finds the end.)
    if ((err = moveAndLand(r, block)) != ADPCM_WAV_OK) return err;
    r.position = target;
    err = confirmTarget(r, target);
    if (err != ADPCM_WAV_OK && !r.input.canSeek() && isKnown(r.endFrame)) r.position = r.endFrame;
    return err;
}

// Back to `frame`, where the reader was before a move that failed: a frame
// within the data, so nothing is judged again; its block is decoded again
// from its start.
void returnTo(ADPCM_WavReader &r, uint64_t frame) {
    if (moveToBlock(r, frame / r.layout.framesPerBlock) == ADPCM_WAV_OK) r.position = frame;
}

}  // namespace

int32_t seekFrame(ADPCM_WavReader &r, uint64_t frame) {
    int32_t err = refusal(r, frame);
    if (err == ADPCM_WAV_OK && !seekInTheStage(r, frame)) {
        const uint64_t previous = r.position;
        err = moveToTarget(r, frame);
        if (err != ADPCM_WAV_OK && r.input.canSeek()) returnTo(r, previous);
    }
    r.lastError = err;
    return err;
}

}  // namespace adpcmdec_wav
