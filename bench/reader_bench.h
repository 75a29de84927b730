// SPDX-License-Identifier: MIT
// libadpcmdec_wav beside the bare decoder loop: the same streams read
// through ADPCM_WavReadFrames in requests of 4096 frames, from memory and
// through the callbacks, and what that costs over the host loop; and readers
// in little memory (the smallest, 4 KiB, 16 KiB) against the default one.
#pragma once

#include <string>
#include <vector>

#include "streams.h"

namespace adpcmdec_bench {

// Checks that the reader's samples equal the host loop's, then registers
// wav/<kind>/memory_4096, wav/<kind>/callbacks_4096 and one per small reader
// (wav/<kind>/callbacks_smallest, ...). False on a mismatch.
bool registerReaderBenchmarks(const std::vector<Stream> &streams);

// One line per stream: the reader's throughput and its cost over the bare
// host loop with 4 KiB buffers, timed in interleaved rounds; then one line
// per stream of the small readers' throughput and their ratio to the
// default reader's.
void printReaderCosts(const std::vector<Stream> &streams);

}  // namespace adpcmdec_bench
