// SPDX-License-Identifier: MIT
#include "byte_input.h"

#include <cstring>

namespace adpcmdec_wav {
namespace {

constexpr size_t kReadChunk = 16384;

}  // namespace

void ByteInput::openMemory(const uint8_t *data, size_t size) {
    memory_ = data;
    memSize_ = size;
    io_ = ADPCM_WavIO{};
    pos_ = 0;
    head_ = tail_ = 0;
    ended_ = true;
}

void ByteInput::openCallbacks(const ADPCM_WavIO &io) {
    memory_ = nullptr;
    memSize_ = 0;
    io_ = io;
    pos_ = 0;
    head_ = tail_ = 0;
    ended_ = false;
}

uint64_t ByteInput::totalSize() const {
    if (isMemory()) return memSize_;
    return io_.size != nullptr ? io_.size(io_.user) : kUnknown;
}

int32_t ByteInput::fill(size_t want, uint64_t end) {
    if (isMemory()) return ADPCM_WAV_OK;
    if (want > kInputCapacity) want = kInputCapacity;
    while (tail_ - head_ < want && !ended_) {
        const uint64_t bufferedEnd = pos_ + (tail_ - head_);
        if (end != kUnknown && bufferedEnd >= end) break;
        if (kInputCapacity - tail_ < want - (tail_ - head_) || tail_ == kInputCapacity) {
            std::memmove(buffer_, buffer_ + head_, tail_ - head_);
            tail_ -= head_;
            head_ = 0;
        }
        // Reads of moderate size keep the bytes the decoder is about to take
        // in the processor's nearest cache; more only when more is wanted.
        const size_t missing = want - (tail_ - head_);
        size_t n = kInputCapacity - tail_;
        if (n > kReadChunk && missing <= kReadChunk) n = kReadChunk;
        if (end != kUnknown && end - bufferedEnd < n) n = static_cast<size_t>(end - bufferedEnd);
        const size_t got = io_.read(io_.user, buffer_ + tail_, n);
        if (got == static_cast<size_t>(-1) || got > n) return ADPCM_WAV_ERR_READ;
        if (got == 0) ended_ = true;
        tail_ += static_cast<uint32_t>(got);
    }
    return ADPCM_WAV_OK;
}

int32_t ByteInput::seekCallback(uint64_t offset) {
    if (io_.seek(io_.user, offset) != 0) return ADPCM_WAV_ERR_SEEK;
    pos_ = offset;
    head_ = tail_ = 0;
    ended_ = false;
    return ADPCM_WAV_OK;
}

int32_t ByteInput::skipTo(uint64_t offset) {
    if (offset <= pos_) return ADPCM_WAV_OK;
    if (isMemory()) {
        pos_ = offset;
        return ADPCM_WAV_OK;
    }
    if (offset - pos_ <= tail_ - head_) {
        consume(static_cast<size_t>(offset - pos_));
        return ADPCM_WAV_OK;
    }
    if (io_.seek != nullptr) return seekCallback(offset);
    consume(tail_ - head_);
    head_ = tail_ = 0;
    while (pos_ < offset && !ended_) {
        const int32_t err = fill(1, offset);
        if (err != ADPCM_WAV_OK) return err;
        consume(tail_ - head_);
        head_ = tail_ = 0;
    }
    return ADPCM_WAV_OK;
}

int32_t ByteInput::moveTo(uint64_t offset) {
    if (offset >= pos_) return skipTo(offset);
    if (isMemory()) {
        pos_ = offset;
        return ADPCM_WAV_OK;
    }
    if (io_.seek == nullptr) return ADPCM_WAV_ERR_SEEK_BACKWARD;
    // Bytes already consumed but still in the buffer are reused.
    if (pos_ - offset <= head_) {
        head_ -= static_cast<uint32_t>(pos_ - offset);
        pos_ = offset;
        return ADPCM_WAV_OK;
    }
    return seekCallback(offset);
}

}  // namespace adpcmdec_wav
