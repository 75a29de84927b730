// SPDX-License-Identifier: MIT
// The reader's view of its input: a window of bytes at the current offset,
// either straight from the caller's memory or from a buffer that the read
// callback fills. Nothing past a memory block's size, nor past what a read
// returned, is ever looked at.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adpcmdec_wav.h"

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
