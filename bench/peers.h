// SPDX-License-Identifier: MIT
// Other decoders of the same streams, for throughput ratios and for checking
// that the samples agree where the other decoder is bit-exact. Each decodes
// the whole stream into interleaved samples; a peer that is not built in
// reports itself unavailable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "streams.h"

namespace adpcmdec_bench {

struct Peer {
    const char *name;
    bool available;
    // Returns false with a message in `error` when decoding fails.
    bool (*decode)(const Stream &stream, std::vector<int16_t> &out, std::string &error);
    // Whether the peer's samples are meant to equal ours for this stream.
    bool (*bitExactOn)(const Stream &stream);
};

Peer libavcodecPeer();
Peer libsndfilePeer();

}  // namespace adpcmdec_bench
