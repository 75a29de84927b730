// SPDX-License-Identifier: MIT
// The back-end that set-up chooses (or the one --back-end names) against the
// next narrower one that this machine runs, in paired rounds: for each
// stream, the host loop with 4 KiB and 64 KiB input buffers, calls of 64 KiB
// decoded in place and calls of one lane group of the wider back-end, each
// shape timed on both back-ends one right after the other (in alternating
// order), with the first peer that is built in once a round. The ratios are
// medians of the rounds' ratios, so that the load of a shared machine
// cancels out; on x86-64 each round also measures the processor's clock (a
// chain of dependent adds), which gives cycles per sample.
#pragma once

#include <vector>

#include "peers.h"
#include "streams.h"

namespace adpcmdec_bench {

void printBackEndPairs(const std::vector<Stream> &streams, const std::vector<Peer> &peers);

}  // namespace adpcmdec_bench
