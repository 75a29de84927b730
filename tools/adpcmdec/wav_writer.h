// SPDX-License-Identifier: MIT
// Headers of the 16-bit PCM WAVE files adpcmdec writes: plain RIFF WAVE
// while the sizes fit its 32-bit fields, RF64 (EBU Tech 3306) beyond. The
// chunks copied from the input (tags, markers, loops) sit between fmt and
// data, so that the data chunk stays last and a header written first holds
// everything but the samples.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace adpcmdec_tool {

// Written as both sizes when the length is not known while writing to a pipe.
inline constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
inline constexpr uint32_t kPcmHeaderBytes = 44;
// RIFF and JUNK (or RF64 and ds64), fmt, data: a ds64 chunk fits where the
// JUNK chunk was, so a file of unknown length can still become RF64.
inline constexpr uint32_t kReservedHeaderBytes = 80;
// The most PCM bytes a plain header can count: its RIFF size is 36 more.
inline constexpr uint64_t kPlainWaveDataLimit = 0xFFFFFFFFu - 36;

enum class PcmHeaderKind {
    Plain,     // 44 bytes; sizes 0xFFFFFFFF when unknown
    Reserved,  // 80 bytes, a 28-byte JUNK chunk before fmt
    Rf64,      // 80 bytes, RF64 with the 64-bit sizes in ds64
};

// Whether the fmt chunk's 32-bit byte rate (rate x channels x 2) can hold
// the stream's; no header is written for one that it cannot.
inline bool byteRateFits(uint16_t channels, uint32_t sampleRate) {
    return uint64_t{sampleRate} * channels * 2u <= 0xFFFFFFFFu;
}

// The header for `dataBytes` of samples (none: not known yet), with
// `chunks` (whole chunks: header, body and pad byte) before the data chunk.
std::vector<unsigned char> pcmWaveHeader(PcmHeaderKind kind, uint16_t channels, uint32_t sampleRate,
                                         std::optional<uint64_t> dataBytes,
                                         const std::vector<unsigned char> &chunks = {});

// `limit` is the most PCM bytes a plain header with no other chunks may
// count (kPlainWaveDataLimit); `chunkBytes` of copied chunks take their
// room from it.
// The header to write first: plain when the planned size fits, RF64 when it
// will not, and with the size unknown a reserved header where the file can
// be rewritten at the end, else a plain streaming one.
PcmHeaderKind firstHeaderKind(std::optional<uint64_t> plannedBytes, bool rewritable, uint64_t limit,
                              uint64_t chunkBytes = 0);

// The header to rewrite once `writtenBytes` are known.
PcmHeaderKind finalHeaderKind(PcmHeaderKind first, uint64_t writtenBytes, uint64_t limit, uint64_t chunkBytes = 0);

}  // namespace adpcmdec_tool
