// SPDX-License-Identifier: MIT
// Shared helpers for the decoder tests: state memory, descriptions, and
// driving ADPCM_Decode the way a host does.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adpcmdec_vorn.h"
#include "engine/dec_state.h"
#include "random_bytes.h"

namespace testing_support {

inline constexpr uint32_t kStateBytes = 156;

// Host-provided state memory, aligned for a pointer, with guard bytes after
// the reported size so that writes past it show.
struct StateMemory {
    alignas(16) unsigned char bytes[kStateBytes + 16];
    StateMemory() { std::memset(bytes, 0xA5, sizeof bytes); }
    void *mem() { return bytes; }
    ADPCM_DecState *state() { return reinterpret_cast<ADPCM_DecState *>(bytes); }
    bool tailUntouched() const {
        for (unsigned i = kStateBytes; i < sizeof bytes; ++i)
            if (bytes[i] != 0xA5) return false;
        return true;
    }
};

inline ADPCM_FormatInfo describe(uint32_t formatTag, uint16_t channels, uint16_t blockAlign,
                                 const std::vector<uint16_t> *extra = nullptr) {
    ADPCM_FormatInfo info{};
    info.formatTag = formatTag;
    info.channels = channels;
    info.sampleRate = 22050;
    info.blockAlign = blockAlign;
    info.bitsPerSample = 4;
    if (extra != nullptr) {
        info.extraSize = static_cast<uint16_t>(extra->size() * 2);
        info.extraData = extra->data();
    }
    return info;
}

inline std::vector<uint8_t> hexBytes(const std::string &text) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

struct CallResult {
    uint32_t used;
    uint32_t outBytes;
    std::vector<int16_t> samples;
};

// One ADPCM_Decode call with the given output room (in bytes).
inline CallResult decodeOnce(ADPCM_DecState *st, const std::vector<uint8_t> &in, uint32_t roomBytes) {
    std::vector<int16_t> out(roomBytes / 2 + 1, 0x7EEE);
    uint32_t outSize = roomBytes;
    const uint32_t used = ADPCM_Decode(st, in.data(), static_cast<uint32_t>(in.size()), out.data(), &outSize);
    out.resize(outSize / 2);
    return {used, outSize, out};
}

// Feeds `stream` in pieces whose sizes `nextPiece` picks, re-offering the
// unconsumed bytes first, with room for every offered byte.
template <class PieceFn>
std::vector<int16_t> decodeInPieces(ADPCM_DecState *st, const std::vector<uint8_t> &stream, PieceFn nextPiece) {
    std::vector<int16_t> all;
    std::size_t consumed = 0;  // bytes of the stream the decoder has taken
    std::size_t offeredEnd = 0;
    while (consumed < stream.size()) {
        offeredEnd = std::min(stream.size(), std::max(offeredEnd, consumed) + nextPiece());
        const uint32_t offered = static_cast<uint32_t>(offeredEnd - consumed);
        std::vector<int16_t> out(2 * offered + 1);
        uint32_t outSize = 4 * offered;
        const uint32_t used = ADPCM_Decode(st, stream.data() + consumed, offered, out.data(), &outSize);
        all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(outSize / 2));
        consumed += used;
        if (offeredEnd == stream.size() && used == 0) break;  // an incomplete unit is left
    }
    return all;
}

}  // namespace testing_support
