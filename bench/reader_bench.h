// SPDX-License-Identifier: MIT
// libadpcmdec_wav beside the bare decoder loop: the same streams read
// through ADPCM_WavReadFrames in requests of 4096 frames, from memory and
// through the callbacks, and what that costs over the host loop.
#pragma once

#include <string>
#include <vector>

#include "streams.h"

namespace adpcmdec_bench {

// Checks that the reader's samples equal the host loop's, then registers
// wav/<kind>/memory_4096 and wav/<kind>/callbacks_4096. False on a mismatch.
bool registerReaderBenchmarks(const std::vector<Stream> &streams);

// One line per stream: the reader's throughput and its cost over the bare
// host loop with 4 KiB buffers, timed in interleaved rounds.
void printReaderCosts(const std::vector<Stream> &streams);

}  // namespace adpcmdec_bench
