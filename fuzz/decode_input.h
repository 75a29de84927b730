// SPDX-License-Identifier: MIT
// How the decode fuzzer reads its input. All fields little-endian:
//
//   0      flags: bit 0 Microsoft ADPCM (else IMA/DVI), bit 1 stereo,
//          bit 2 take format code, channels and bits per sample from the
//          raw fields below (often a refused description), bit 3 null
//          extraData, bits 4..5 how the mid-stream set-up is spoiled
//   1..2   blockAlign
//   3      extraSize (cut to the bytes present)
//   4..7   raw format code
//   8..9   raw channels
//   10..11 raw bits per sample
//   12..14 stream length (24 bits, at most kMaxStream; 0 = the pattern as
//          it stands)
//   15     repetition step: repetition r of the pattern is XORed with r * step
//   16     n, the number of call entries
//   17..   n entries of 3 bytes: bytes offered beyond those held (byte + 1),
//          output room in bytes (16 bits; 0xFFFF = four bytes per offered
//          byte, the room that lets a call take everything)
//   then   extraSize bytes of extra data
//   then   the pattern: everything that is left
//
// The stream is the pattern repeated to the stream length, so that a short
// input describes blocks of up to 64 KiB and streams long enough for the
// 16-bit block position to wrap. The entries are used in turn, over and over,
// until the stream is used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adpcmdec_fuzz {

inline constexpr uint16_t kRoomForAll = 0xFFFF;
// Four times the largest block, and room for the position to wrap twice.
inline constexpr std::size_t kMaxStream = 256 * 1024;

struct CallEntry {
    uint32_t extraOffered;  // 1..256
    uint16_t room;
};

struct DecodeInput {
    uint8_t flags = 0;
    uint16_t blockAlign = 0;
    uint32_t rawFormatTag = 0;
    uint16_t rawChannels = 0;
    uint16_t rawBitsPerSample = 0;
    std::vector<CallEntry> calls;
    const uint8_t *extra = nullptr;
    std::size_t extraSize = 0;
    std::vector<uint8_t> stream;
};

inline bool parseDecodeInput(const uint8_t *data, std::size_t size, DecodeInput &in) {
    constexpr std::size_t kFixed = 17;
    if (size < kFixed) return false;
    auto u16 = [&](std::size_t at) { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); };
    in.flags = data[0];
    in.blockAlign = u16(1);
    const std::size_t claimedExtra = data[3];
    in.rawFormatTag = static_cast<uint32_t>(u16(4)) | static_cast<uint32_t>(u16(6)) << 16;
    in.rawChannels = u16(8);
    in.rawBitsPerSample = u16(10);
    const std::size_t length =
        data[12] | static_cast<std::size_t>(data[13]) << 8 | static_cast<std::size_t>(data[14]) << 16;
    const uint8_t step = data[15];
    const std::size_t n = data[16];
    std::size_t at = kFixed;
    for (std::size_t i = 0; i < n && at + 3 <= size; ++i, at += 3)
        in.calls.push_back({static_cast<uint32_t>(data[at]) + 1, u16(at + 1)});
    if (in.calls.empty()) in.calls.push_back({256, kRoomForAll});
    in.extra = data + at;
    in.extraSize = claimedExtra < size - at ? claimedExtra : size - at;
    at += in.extraSize;
    const uint8_t *pattern = data + at;
    const std::size_t patternSize = size - at;
    if (length == 0 || patternSize == 0) {
        in.stream.assign(pattern, pattern + patternSize);
        return true;
    }
    in.stream.resize(length < kMaxStream ? length : kMaxStream);
    for (std::size_t i = 0; i < in.stream.size(); ++i)
        in.stream[i] = static_cast<uint8_t>(pattern[i % patternSize] ^ (step * (i / patternSize)));
    return true;
}

}  // namespace adpcmdec_fuzz
