// SPDX-License-Identifier: MIT
// The command line of adpcmdec.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace adpcmdec_tool {

enum class Action { Decode, Info, Help, Version };

enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
    Action action = Action::Decode;
    std::vector<std::string> inputs;       // "-" is standard input (not in batch mode)
    std::string inPath;                    // the first input
    std::string outPath;                   // one decode: "-" is standard output
    std::optional<std::string> outputDir;  // batch mode: each input to DIR/<name>.wav
    unsigned jobs = 0;                     // files decoded at once; 0: one per processor
    bool raw = false;                      // headerless little-endian s16 instead of WAVE
    bool noClobber = false;                // leave existing output files as they are
    bool recursive = false;                // batch mode: folders among the inputs are walked
    bool json = false;                     // --info as one JSON object per file
    bool noMetadata = false;               // no tags, markers or loops copied into WAVE output
    Verbosity verbosity = Verbosity::Normal;
    std::optional<std::string> start;  // as given; converted once the rate is known
    std::optional<std::string> duration;
};

// Parses the arguments after the program name as GNU tools do: short
// options may be combined (-qv, -j8, -qd DIR), a long option may be cut to
// any prefix that names only it (--dur), "--name=VALUE" and "--name VALUE"
// both work, options may follow the file names, and "--" ends them.
// Returns false and sets `error` to a one-line reason on a usage error.
bool parseOptions(const std::vector<std::string> &args, Options &out, std::string &error);

extern const char kUsageText[];

}  // namespace adpcmdec_tool
