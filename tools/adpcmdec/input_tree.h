// SPDX-License-Identifier: MIT
// The inputs of a batch: files as given, and with --recursive the ADPCM
// WAVE files below the folders given, each to the same relative path under
// the output folder. Symbolic links to folders are not followed below a
// folder given; files that are not ADPCM WAVE are skipped and counted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "reporter.h"

namespace adpcmdec_tool {

struct BatchInputs {
    std::vector<BatchFile> files;
    std::size_t skipped = 0;  // files below the folders that are not ADPCM WAVE
    int status = kExitOk;     // the worst of the folders that could not be read
};

// With `recursive`, a folder among `inputs` is walked (in name order); other
// inputs are taken as files. Errors reading a folder are reported and make
// the status, the walk goes on. With verbose output each skipped file is
// named.
BatchInputs collectBatchInputs(const std::vector<std::string> &inputs, const std::string &dir, bool raw, bool recursive,
                               bool verbose, Reporter &reporter);

}  // namespace adpcmdec_tool
