// SPDX-License-Identifier: MIT
// Batch mode: every input decoded to DIR/<name>.wav (or .raw), up to N at
// once on threads of one process. Each file stays atomic; one failing file
// does not stop the others.
#pragma once

#include <string>
#include <vector>

#include "file_decoder.h"
#include "reporter.h"

namespace adpcmdec_tool {

struct BatchFile {
    std::string input, output;
    bool makeFolder = false;  // the output's folder is made if missing (a tree's relative path)
};

// DIR/<input's name without its folder and extension>.wav or .raw, the
// name taken apart as the system's paths are (backslashes too on Windows).
std::string batchOutputPath(const std::string &dir, const std::string &input, bool raw);

// Checks the whole batch before any work: the folder exists, no two inputs
// share an output, no output is its own input. Returns the status.
int checkBatch(const std::string &dir, const std::vector<BatchFile> &files, Reporter &reporter);

// Decodes all files with up to `jobs` threads (0: one per processor);
// returns the worst status. On a terminal (and not quiet) a progress line
// at the bottom tells the files done of all, the time taken and the rate.
int runBatch(const std::vector<BatchFile> &files, unsigned jobs, const DecodeSettings &settings, Reporter &reporter);

// "adpcmdec: 37/300 files, 0:04, 9.2 files/s"
std::string progressText(std::size_t done, std::size_t total, double seconds);

}  // namespace adpcmdec_tool
