// SPDX-License-Identifier: MIT
#include "byte_input.h"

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
