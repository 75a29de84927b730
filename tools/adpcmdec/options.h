// SPDX-License-Identifier: MIT
// The command line of adpcmdec.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace adpcmdec_tool {

enum class Action { Decode, Info, Help, Version };

struct Options {
    Action action = Action::Decode;
    std::string inPath;   // "-" is standard input
    std::string outPath;  // "-" is standard output; empty for --info
    bool raw = false;     // headerless little-endian s16 instead of WAVE
    std::optional<std::string> start;     // as given; parsed once the rate is known
    std::optional<std::string> duration;
};

// Parses the arguments after the program name. Returns false and sets
// `error` to a one-line reason on a usage error.
bool parseOptions(const std::vector<std::string> &args, Options &out, std::string &error);

extern const char kUsageText[];

}  // namespace adpcmdec_tool
