// SPDX-License-Identifier: MIT
// The chunks of an input that its PCM output keeps: tags, markers, loops
// and the descriptions of broadcast and sampler tools. Their bodies are
// copied byte for byte; decoding keeps every sample frame where it was, so
// the positions they hold stay right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adpcmdec_wav.h"

namespace adpcmdec_tool {

struct StreamSource;

// The most bytes of chunk bodies one output holds (and, from a pipe, the
// most input bytes kept while the header is read).
inline constexpr uint64_t kCopiedChunksLimit = 16u << 20;

struct CopiedChunks {
    std::vector<unsigned char> bytes;  // whole chunks as written: header, body, pad byte
    std::vector<std::string> copied;   // their ids, in order
    std::vector<std::string> skipped;  // the ids of listed chunks of other kinds
    std::vector<std::string> warnings;
};

struct ChunkChoice {
    // Part of the stream is decoded (--start, --duration): chunks whose
    // positions count from the input's first frame (cue , smpl, LIST adtl)
    // are left out, with one warning.
    bool partOfStream = false;
    uint64_t limit = kCopiedChunksLimit;
};

// Gathers the chunks of `source` to copy, in their order in the input
// (before its data, then after it). Returns false, with `error`, when the
// input cannot be read.
bool gatherCopiedChunks(StreamSource &source, const ChunkChoice &choice, CopiedChunks &out, std::string &error);

// A chunk id for messages: printable ASCII as it is, other bytes as \xHH.
std::string chunkIdText(const char id[4]);

}  // namespace adpcmdec_tool
