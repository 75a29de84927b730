// SPDX-License-Identifier: MIT
// Building RIFF WAVE files byte by byte for the tool's tests, independently
// of the tool's own reader and writer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../random_bytes.h"

namespace tool_testing {

using Bytes = std::vector<uint8_t>;

inline void putLe16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putLe32(Bytes &b, uint32_t v) {
    putLe16(b, v & 0xFFFF);
    putLe16(b, v >> 16);
}
inline uint16_t getLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

struct Chunk {
    std::string id;
    Bytes body;
    std::optional<uint32_t> claimedSize;  // written instead of the body's size
};

struct FmtFields {
    uint16_t tag = 0x11;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t blockAlign = 256;
    uint16_t bits = 4;
    Bytes extra;  // after cbSize
};

inline Chunk fmtChunk(const FmtFields &f) {
    Chunk c{"fmt ", {}, std::nullopt};
    putLe16(c.body, f.tag);
    putLe16(c.body, f.channels);
    putLe32(c.body, f.rate);
    putLe32(c.body, f.rate * f.blockAlign / 256u);  // average bytes per second: not read
    putLe16(c.body, f.blockAlign);
    putLe16(c.body, f.bits);
    putLe16(c.body, static_cast<uint32_t>(f.extra.size()));
    c.body.insert(c.body.end(), f.extra.begin(), f.extra.end());
    return c;
}

inline Chunk factChunk(uint32_t frames) {
    Chunk c{"fact", {}, std::nullopt};
    putLe32(c.body, frames);
    return c;
}

// Chunks are padded to an even length; the pad byte is not counted.
inline Bytes riffWave(const std::vector<Chunk> &chunks) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk &c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        putLe32(out, c.claimedSize.value_or(static_cast<uint32_t>(c.body.size())));
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2 != 0) out.push_back(0);
    }
    const auto riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(riffSize >> (8 * i));
    return out;
}

// The chunks of a RIFF (or RF64) file in their order, each body as its
// header's size gives it (cut to the file; a data chunk of unknown size
// runs to the end), with `offsets` (if given) the file offset of each
// header. The pad byte of an odd-sized chunk is skipped.
inline std::vector<Chunk> riffChunks(const Bytes &file, std::vector<std::size_t> *offsets = nullptr) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        Chunk c{std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at) + 4),
                {},
                std::nullopt};
        uint64_t size = getLe32(&file[at + 4]);
        if (size == 0xFFFFFFFFu) size = file.size() - at - 8;
        const std::size_t body = at + 8, end = static_cast<std::size_t>(std::min<uint64_t>(body + size, file.size()));
        c.body.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                      file.begin() + static_cast<std::ptrdiff_t>(end));
        if (offsets != nullptr) offsets->push_back(at);
        chunks.push_back(c);
        at = end + (size % 2);
    }
    return chunks;
}

// Extra data of an IMA ADPCM fmt chunk: samples per block.
inline Bytes imaExtra(uint16_t samplesPerBlock) {
    Bytes b;
    putLe16(b, samplesPerBlock);
    return b;
}

// Extra data of a Microsoft ADPCM fmt chunk with the seven standard pairs,
// then `custom` pairs 7 and up.
inline Bytes msExtra(uint16_t samplesPerBlock, const std::vector<std::pair<int16_t, int16_t>> &custom = {}) {
    static const int16_t standard[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                           {240, 0}, {460, -208}, {392, -232}};
    Bytes b;
    putLe16(b, samplesPerBlock);
    putLe16(b, static_cast<uint32_t>(7 + custom.size()));
    for (const auto &p : standard) {
        putLe16(b, static_cast<uint16_t>(p[0]));
        putLe16(b, static_cast<uint16_t>(p[1]));
    }
    for (const auto &p : custom) {
        putLe16(b, static_cast<uint16_t>(p.first));
        putLe16(b, static_cast<uint16_t>(p.second));
    }
    return b;
}

using testing_support::randomBytes;

// Frames one whole block holds: the header's sample(s), then two per byte
// of each channel's data.
inline uint32_t framesPerBlock(uint16_t tag, uint16_t channels, uint16_t blockAlign) {
    if (tag == 0x11) return channels == 1 ? 1u + 2u * (blockAlign - 4u) : 1u + (blockAlign - 8u);
    return channels == 1 ? 2u + 2u * (blockAlign - 7u) : 2u + (blockAlign - 14u);
}

// A stream description and data bytes of `blocks` whole blocks of random
// data plus `tail` bytes of a last, cut block.
struct Stream {
    FmtFields fmt;
    Bytes data;
    uint32_t perBlock = 0;
};

inline Stream makeStream(uint16_t tag, uint16_t channels, uint16_t blockAlign, std::size_t blocks, std::size_t tail,
                         uint32_t seed) {
    Stream s;
    s.fmt.tag = tag;
    s.fmt.channels = channels;
    s.fmt.rate = 8000;
    s.fmt.blockAlign = blockAlign;
    s.data = randomBytes(blocks * blockAlign + tail, seed);
    s.perBlock = framesPerBlock(tag, channels, blockAlign);
    s.fmt.extra =
        tag == 0x11 ? imaExtra(static_cast<uint16_t>(s.perBlock)) : msExtra(static_cast<uint16_t>(s.perBlock));
    return s;
}

// Little-endian s16 bytes to samples.
inline std::vector<int16_t> samplesFromLe(const Bytes &bytes, std::size_t offset = 0) {
    std::vector<int16_t> s;
    for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) s.push_back(static_cast<int16_t>(getLe16(&bytes[i])));
    return s;
}

}  // namespace tool_testing
