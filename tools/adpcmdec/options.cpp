// SPDX-License-Identifier: MIT
#include "options.h"

namespace adpcmdec_tool {

const char kUsageText[] =
    "usage: adpcmdec [--raw] [--start TIME] [--duration TIME] IN.wav OUT.wav\n"
    "       adpcmdec --info IN.wav\n"
    "       adpcmdec --help | --version\n"
    "\n"
    "Decodes a Microsoft ADPCM or IMA ADPCM WAVE file to 16-bit PCM WAVE with the\n"
    "same channels and rate. '-' reads standard input or writes standard output.\n"
    "\n"
    "  --raw             write headerless little-endian signed 16-bit samples\n"
    "  --info            describe the stream without decoding it\n"
    "  --start TIME      begin at TIME\n"
    "  --duration TIME   decode at most TIME\n"
    "  --help            show this text\n"
    "  --version         show the tool's and the library's version\n"
    "\n"
    "TIME is [[hh:]mm:]ss[.frac] or a number of samples per channel followed by 's'.\n"
    "Exit status: 0 success, 1 usage error, 2 bad or unsupported input, 3 I/O failure.\n";

namespace {

// Options that take a value, given as "--name VALUE" or "--name=VALUE".
bool takeValue(const std::vector<std::string> &args, std::size_t &i, const std::string &name,
               std::optional<std::string> &value, bool &matched, std::string &error) {
    const std::string &arg = args[i];
    matched = false;
    if (arg == name) {
        matched = true;
        if (i + 1 >= args.size()) {
            error = "option " + name + " needs a value";
            return false;
        }
        value = args[++i];
    } else if (arg.rfind(name + "=", 0) == 0) {
        matched = true;
        value = arg.substr(name.size() + 1);
    } else {
        return true;
    }
    if (value->empty()) {
        error = "option " + name + " needs a value";
        return false;
    }
    return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string> &args, Options &out, std::string &error) {
    out = Options{};
    bool info = false;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out.action = Action::Help;
            return true;
        }
        if (arg == "--version") {
            out.action = Action::Version;
            return true;
        }
        if (arg == "--raw") {
            out.raw = true;
            continue;
        }
        if (arg == "--info") {
            info = true;
            continue;
        }
        bool matched = false;
        if (!takeValue(args, i, "--start", out.start, matched, error)) return false;
        if (matched) continue;
        if (!takeValue(args, i, "--duration", out.duration, matched, error)) return false;
        if (matched) continue;
        error = "unknown option " + arg;
        return false;
    }

    if (info) {
        if (operands.size() != 1) {
            error = "--info takes one input file";
            return false;
        }
        out.action = Action::Info;
        out.inPath = operands[0];
        return true;
    }
    if (operands.size() != 2) {
        error = operands.size() < 2 ? "an input and an output file are needed" : "too many file names";
        return false;
    }
    out.inPath = operands[0];
    out.outPath = operands[1];
    return true;
}

}  // namespace adpcmdec_tool
