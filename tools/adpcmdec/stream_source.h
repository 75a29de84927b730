// SPDX-License-Identifier: MIT
// An input stream opened and read up to its data chunk: its description,
// its block layout and what is known of its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "block_layout.h"
#include "decode_driver.h"
#include "wav_format.h"

namespace adpcmdec_tool {

struct StreamSource {
    StreamSource() = default;
    StreamSource(const StreamSource &) = delete;
    StreamSource &operator=(const StreamSource &) = delete;
    ~StreamSource();

    std::string path;  // as given, "-" for standard input
    std::string name;  // for messages
    std::FILE *in = nullptr;
    WaveStream wave;
    BlockLayout layout;
    bool decodable = false;
    std::optional<uint64_t> claimedBytes;  // what the data chunk says
    std::optional<uint64_t> presentBytes;  // what a regular file holds, else the claim
    bool seekable = false;
    std::string whyNot;  // why it is not decodable

    // The decode of the whole stream as the driver will run it.
    DecodeJob job() const;
    // Samples per channel a full decode yields, if known.
    std::optional<uint64_t> totalFrames() const;
};

// Opens `path` and reads its header. On failure returns the exit status
// with `error` set: kExitIo for a file that cannot be read, kExitBadInput
// for one that is not a WAVE file. A WAVE file adpcmdec cannot decode opens,
// with `decodable` false and the reason in `whyNot`.
int openStreamSource(const std::string &path, StreamSource &source, std::string &error);

}  // namespace adpcmdec_tool
