// SPDX-License-Identifier: MIT
#include "options.h"

#include "time_arg.h"

namespace adpcmdec_tool {

const char kUsageText[] =
    "usage: adpcmdec [OPTIONS] IN.wav OUT.wav\n"
    "       adpcmdec [OPTIONS] -d DIR IN.wav...\n"
    "       adpcmdec --info [--json] IN.wav...\n"
    "       adpcmdec -h | --help | --version\n"
    "\n"
    "Decodes Microsoft ADPCM or IMA ADPCM WAVE files to 16-bit PCM WAVE with the\n"
    "same channels and rate. '-' reads standard input or writes standard output.\n"
    "\n"
    "  --raw                 write headerless little-endian signed 16-bit samples\n"
    "  --start TIME          begin at TIME\n"
    "  --duration TIME       decode at most TIME\n"
    "  -d, --output-dir DIR  decode each IN.wav to DIR/IN.wav (DIR/IN.raw with --raw)\n"
    "  -j, --jobs N          decode up to N files at once (default: one per processor)\n"
    "  -q, --quiet           no summary line (warnings and errors still shown)\n"
    "  -v, --verbose         also tell where each output goes and what it holds\n"
    "  --info                describe the streams without decoding them\n"
    "  --json                with --info: one JSON object per file\n"
    "  -h, --help            show this text\n"
    "  --version             show the tool's and the library's version\n"
    "\n"
    "TIME is [[hh:]mm:]ss[.frac] or a number of samples per channel followed by 's';\n"
    "'-TIME' counts from the end of the stream, '=TIME' as --duration is the end\n"
    "position. Summaries, warnings and errors go to standard error.\n"
    "Exit status: 0 success, 1 usage error, 2 bad or unsupported input, 3 I/O failure\n"
    "(with several files, the worst of them).\n";

namespace {

// Options that take a value: "--name VALUE", "--name=VALUE", and for a
// short name "-x VALUE" or "-xVALUE".
bool takeValue(const std::vector<std::string> &args, std::size_t &i, const std::string &name, const char *shortName,
               std::optional<std::string> &value, bool &matched, std::string &error) {
    const std::string &arg = args[i];
    matched = false;
    if (arg == name || (shortName != nullptr && arg == shortName)) {
        matched = true;
        if (i + 1 >= args.size()) {
            error = "option " + arg + " needs a value";
            return false;
        }
        value = args[++i];
    } else if (arg.rfind(name + "=", 0) == 0) {
        matched = true;
        value = arg.substr(name.size() + 1);
    } else if (shortName != nullptr && arg.size() > 2 && arg.rfind(shortName, 0) == 0) {
        matched = true;
        value = arg.substr(2);
    } else {
        return true;
    }
    if (value->empty()) {
        error = "option " + name + " needs a value";
        return false;
    }
    return true;
}

// The syntax of a time does not depend on the rate; its size is checked
// again once the rate is known.
bool checkTime(const std::string &name, const std::string &text, std::string &error) {
    TimeValue v;
    switch (parseTime(text, 1, v)) {
    case TimeError::None: return true;
    case TimeError::NotATime: error = name + ": '" + text + "' is not a time"; return false;
    case TimeError::TooLarge: error = name + ": '" + text + "' is too large"; return false;
    }
    return false;
}

bool parseJobs(const std::string &text, unsigned &jobs, std::string &error) {
    unsigned long v = 0;
    bool ok = !text.empty() && text.size() <= 4;
    for (char c : text) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!ok || v == 0 || v > 1024) {
        error = "--jobs: '" + text + "' is not a number from 1 to 1024";
        return false;
    }
    jobs = static_cast<unsigned>(v);
    return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string> &args, Options &out, std::string &error) {
    out = Options{};
    bool info = false;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    std::optional<std::string> jobs;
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
        if (arg == "--json") {
            out.json = true;
            continue;
        }
        if (arg == "-q" || arg == "--quiet") {
            out.verbosity = Verbosity::Quiet;
            continue;
        }
        if (arg == "-v" || arg == "--verbose") {
            out.verbosity = Verbosity::Verbose;
            continue;
        }
        bool matched = false;
        if (!takeValue(args, i, "--start", nullptr, out.start, matched, error)) return false;
        if (matched) {
            if (!checkTime("--start", *out.start, error)) return false;
            continue;
        }
        if (!takeValue(args, i, "--duration", nullptr, out.duration, matched, error)) return false;
        if (matched) {
            if (!checkTime("--duration", *out.duration, error)) return false;
            continue;
        }
        if (!takeValue(args, i, "--output-dir", "-d", out.outputDir, matched, error)) return false;
        if (matched) continue;
        if (!takeValue(args, i, "--jobs", "-j", jobs, matched, error)) return false;
        if (matched) {
            if (!parseJobs(*jobs, out.jobs, error)) return false;
            continue;
        }
        error = "unknown option " + arg;
        return false;
    }

    if (out.json && !info) {
        error = "--json goes with --info";
        return false;
    }
    if (info) {
        if (operands.empty()) {
            error = "--info needs an input file";
            return false;
        }
        if (out.outputDir) {
            error = "--info writes no files: --output-dir does not go with it";
            return false;
        }
        out.action = Action::Info;
        out.inputs = operands;
        out.inPath = operands[0];
        return true;
    }
    if (out.outputDir) {
        if (operands.empty()) {
            error = "--output-dir needs at least one input file";
            return false;
        }
        for (const std::string &in : operands)
            if (in == "-") {
                error = "--output-dir needs input files with names, not standard input";
                return false;
            }
        out.inputs = operands;
        out.inPath = operands[0];
        return true;
    }
    if (operands.size() != 2) {
        error = operands.size() < 2 ? "an input and an output file are needed (or --output-dir DIR)"
                                    : "too many file names (to decode several files, give --output-dir DIR)";
        return false;
    }
    out.inputs = {operands[0]};
    out.inPath = operands[0];
    out.outPath = operands[1];
    return true;
}

}  // namespace adpcmdec_tool
