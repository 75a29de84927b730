// SPDX-License-Identifier: MIT
// One input decoded to one output, start to finish: the unit that a single
// run and each file of a batch perform. Reports through the Reporter and
// returns the exit status.
#pragma once

#include <cstdint>
#include <string>

#include "copied_chunks.h"
#include "options.h"
#include "range_plan.h"
#include "reporter.h"
#include "wav_writer.h"

namespace adpcmdec_tool {

struct DecodeSettings {
    bool raw = false;
    RangeArgs range;
    Verbosity verbosity = Verbosity::Normal;
    bool noClobber = false;  // an existing output file is left untouched
    bool copyChunks = true;  // tags, markers and loops into WAVE output (not --no-metadata)
    // Most PCM bytes a plain WAVE header may count before the output becomes
    // RF64. Only tests lower it, to exercise RF64 with small files.
    uint64_t plainWaveLimit = kPlainWaveDataLimit;
    // Most bytes of chunk bodies copied (and kept from a pipe for them).
    // Only tests lower it.
    uint64_t copiedChunksLimit = kCopiedChunksLimit;
};

int decodeFile(const std::string &inPath, const std::string &outPath, const DecodeSettings &settings,
               Reporter &reporter);

}  // namespace adpcmdec_tool
