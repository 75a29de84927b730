// SPDX-License-Identifier: MIT
// A decoder for a raw block stream (the bytes of a WAVE data chunk) that
// arrives in chunks of any size: what the Python package's Decoder and the
// npm package's Decoder and WavStream decode with. The decoder consumes whole
// block headers and data units only; the bytes of one that a chunk cuts are
// held over here and decoded first with the next chunk, so any division of a
// stream gives the samples of one call over all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adpcmdec_vorn.h"
#include "framing/block_framing.h"

namespace adpcmdec_hosting {

class ChunkedDecoder {
public:
    // Bytes held over at most: a call offered four output bytes per input
    // byte consumes every whole header and unit, so what it leaves is less
    // than the largest of them (the framing table's).
    static constexpr uint32_t kHeldRoom = adpcmdec_vorn::kLargestUnitBytes;

    // Sets the decoder up for the stream `info` describes; false when it
    // refuses the description (then nothing can be decoded).
    bool init(const ADPCM_FormatInfo &info) {
        held_ = 0;
        dec_ = nullptr;
        uint32_t outRoom = 0, stateSize = 0;
        if (ADPCM_GetDecBufferSize(4096, &outRoom, &stateSize) == 0 || stateSize > sizeof state_) return false;
        dec_ = ADPCM_InitDecoder(state_, &info);
        return dec_ != nullptr;
    }

    // Samples that decoding `bytes` more bytes may write: two per held and
    // new byte at most.
    size_t outSamplesFor(size_t bytes) const { return 2 * (size_t{held_} + bytes); }

    // Decodes the held bytes and then the `size` bytes at `in` to `out`
    // (room for outSamplesFor(size) samples), interleaved; returns the
    // samples written. The bytes of a cut unit at the end are held over.
    size_t decode(const uint8_t *in, size_t size, int16_t *out) {
        if (dec_ == nullptr) return 0;
        size_t samples = 0;
        if (held_ > 0) {
            // The held unit is completed from the head of the chunk in a
            // small joined piece; what the decoder takes of it beyond the
            // held bytes was chunk, and the rest is decoded where it lies.
            uint8_t joined[2 * kHeldRoom];
            const size_t take = size < sizeof joined - held_ ? size : sizeof joined - held_;
            std::memcpy(joined, bytes_, held_);
            if (take > 0) std::memcpy(joined + held_, in, take);
            const size_t total = held_ + take;
            const size_t used = run(joined, total, out, samples);
            if (used < held_) {
                // The chunk did not complete the unit (it all fitted in the
                // joined piece): hold it all over.
                hold(joined + used, total - used);
                return samples;
            }
            in += used - held_;
            size -= used - held_;
            held_ = 0;
        }
        const size_t used = run(in, size, out + samples, samples);
        hold(in + used, size - used);
        return samples;
    }

    // For input from a new position, the start of a block (after a seek):
    // drops the held bytes, which would yield nothing, and reads the next
    // byte as a block header.
    void flush() {
        held_ = 0;
        if (dec_ != nullptr) ADPCM_FlushDecoder(dec_);
    }

    uint32_t held() const { return held_; }

private:
    // One ADPCM_Decode call takes at most a quarter of a 32-bit output room.
    static constexpr size_t kLargestCall = size_t{1} << 28;

    // Decodes the whole units of in[0, size) to `out`, adding the samples
    // written to `samples`; returns the bytes consumed.
    size_t run(const uint8_t *in, size_t size, int16_t *out, size_t &samples) {
        size_t used = 0;
        while (used < size) {
            const auto n = static_cast<uint32_t>(size - used < kLargestCall ? size - used : kLargestCall);
            uint32_t outBytes = 4 * n;
            const uint32_t took = ADPCM_Decode(dec_, in + used, n, out, &outBytes);
            out += outBytes / 2;
            samples += outBytes / 2;
            used += took;
            if (took == 0) break;
        }
        return used;
    }

    void hold(const uint8_t *bytes, size_t n) {
        // Never more than a cut unit (kHeldRoom); the bound keeps the copy
        // inside the room whatever the decoder left.
        held_ = static_cast<uint32_t>(n < kHeldRoom ? n : kHeldRoom);
        std::memmove(bytes_, bytes, held_);
    }

    // The decoder asks for pointer alignment; 160 bytes hold its state
    // (ADPCM_GetDecBufferSize tells: 156) with either pointer size.
    alignas(void *) unsigned char state_[160];
    ADPCM_DecState *dec_ = nullptr;
    uint32_t held_ = 0;
    uint8_t bytes_[kHeldRoom];
};

}  // namespace adpcmdec_hosting
