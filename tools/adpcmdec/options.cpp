// SPDX-License-Identifier: MIT
#include "options.h"

#include "time_arg.h"

namespace adpcmdec_tool {

// Turns the argument list into an Options, or into a one-line error. A table of options drives the
// work: parseOptions splits each argument, looks the option up with findLong or findShort, and
// hands the entry and its value to apply, which records it in the Options or in a small Parsed
// state. Operands are gathered on the way and get their roles only after the loop, since options
// may follow the file names. Conflicts between options are checked last, so they are found in
// whatever order the options came. After a false return the Options may be partly filled.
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
    "  -r, --recursive       with -d: decode the ADPCM WAVE files below folders given\n"
    "                        as IN into the same relative paths under DIR\n"
    "  -j, --jobs N          decode up to N files at once (default: one per processor)\n"
    "  -n, --no-clobber      leave an existing output file untouched (it is named\n"
    "                        on standard error) and go on\n"
    "  --no-metadata         do not copy the input's tags, markers and loops (LIST,\n"
    "                        cue, smpl, inst, acid, bext, iXML, cart, id3 chunks)\n"
    "  -q, --quiet           no summary line (warnings and errors still shown)\n"
    "  -v, --verbose         also tell where each output goes and what it holds\n"
    "  --info                describe the streams without decoding them\n"
    "  --json                with --info: one JSON object per file\n"
    "  -h, --help            show this text\n"
    "  --version             show the tool's and the library's version\n"
    "\n"
    "TIME is [[hh:]mm:]ss[.frac] or a number of samples per channel followed by 's';\n"
    "'-TIME' counts from the end of the stream, '=TIME' as --duration is the end\n"
    "position. Short options combine (-qj8); long ones may be shortened to any\n"
    "unambiguous prefix (--dur); '--' ends the options. Summaries, warnings,\n"
    "errors and a batch's progress line (on a terminal) go to standard error.\n"
    "Exit status: 0 success, 1 usage error, 2 bad or unsupported input, 3 I/O failure\n"
    "(with several files, the worst of them).\n";

namespace {

enum class Id {
    Help,
    Version,
    Raw,
    Info,
    Json,
    Quiet,
    Verbose,
    NoClobber,
    NoMetadata,
    Recursive,
    Start,
    Duration,
    OutputDir,
    Jobs
};

struct Spec {
    const char *longName;
    char shortName;  // 0: none
    bool takesValue;
    Id id;
};

// A new option needs an Id, a row here, a case in apply and a line in the usage text. Row order
// sets the order of the candidates in the message for an ambiguous prefix.
constexpr Spec kSpecs[] = {
    {"help", 'h', false, Id::Help},
    {"version", 0, false, Id::Version},
    {"raw", 0, false, Id::Raw},
    {"info", 0, false, Id::Info},
    {"json", 0, false, Id::Json},
    {"quiet", 'q', false, Id::Quiet},
    {"verbose", 'v', false, Id::Verbose},
    {"no-clobber", 'n', false, Id::NoClobber},
    {"no-metadata", 0, false, Id::NoMetadata},
    {"recursive", 'r', false, Id::Recursive},
    {"start", 0, true, Id::Start},
    {"duration", 0, true, Id::Duration},
    {"output-dir", 'd', true, Id::OutputDir},
    {"jobs", 'j', true, Id::Jobs},
};

// The long option that `name` names: itself, or the one option it is a
// prefix of.
const Spec *findLong(const std::string &name, std::string &error) {
    const Spec *found = nullptr;
    int matches = 0;
    std::string candidates;
    for (const Spec &spec : kSpecs) {
        const std::string full = spec.longName;
        // An exact name wins at once, so an option stays reachable even if its name is also the
        // start of a longer one.
        if (full == name) return &spec;
        // The empty name, as in "--=5", is a prefix of every option; the guard makes it unknown
        // instead of ambiguous.
        if (!name.empty() && full.compare(0, name.size(), name) == 0) {
            candidates += (matches++ == 0 ? "--" : ", --") + full;
            found = &spec;
        }
    }
    if (matches == 0) error = "unknown option --" + name;
    // For "--ver" this gives "option --ver is ambiguous (--version, --verbose)".
    if (matches > 1) error = "option --" + name + " is ambiguous (" + candidates + ")";
    return matches == 1 ? found : nullptr;
}

// A c of 0 would match --version, the first row without a short name, but an argument from argv
// cannot contain it.
const Spec *findShort(char c) {
    for (const Spec &spec : kSpecs)
        if (spec.shortName == c) return &spec;
    return nullptr;
}

std::string displayName(const Spec &spec) { return std::string("--") + spec.longName; }

// The syntax of a time does not depend on the rate; its size is checked
// again once the rate is known.
bool checkTime(const std::string &name, const std::string &text, std::string &error) {
    // The parsed value is dropped, because Options keeps the text.
    TimeValue v;
    switch (parseTime(text, 1, v)) {
        case TimeError::None:
            return true;
        case TimeError::NotATime:
            error = name + ": '" + text + "' is not a time";
            return false;
        case TimeError::TooLarge:
            error = name + ": '" + text + "' is too large";
            return false;
    }
    return false;
}

bool parseJobs(const std::string &text, unsigned &jobs, std::string &error) {
    unsigned long v = 0;
    // Four characters keep v at 9999 or less, so the sum cannot overflow. "0008" is accepted as 8,
    // while "00008" is refused for its length.
    bool ok = !text.empty() && text.size() <= 4;
    for (char c : text) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    // Zero is refused here because in Options it stands for one job per processor, which is had by
    // leaving the option out.
    if (!ok || v == 0 || v > 1024) {
        error = "--jobs: '" + text + "' is not a number from 1 to 1024";
        return false;
    }
    jobs = static_cast<unsigned>(v);
    return true;
}

struct Parsed {
    // Kept apart from the action, which becomes Info only once the operands have been checked.
    bool info = false;
    bool stop = false;  // --help or --version: the rest does not matter
};

// Applies one option; `value` is set for those that take one.
bool apply(const Spec &spec, const std::string &value, Options &out, Parsed &parsed, std::string &error) {
    // This catches "--start=" as well as an empty argument given as the value, so the cases below
    // can rely on some text.
    if (spec.takesValue && value.empty()) {
        error = "option " + displayName(spec) + " needs a value";
        return false;
    }
    switch (spec.id) {
        case Id::Help:
            out.action = Action::Help;
            // Arguments after this one are not looked at: "--help --bogus" shows the help, while
            // "--bogus --help" is an error.
            parsed.stop = true;
            return true;
        case Id::Version:
            out.action = Action::Version;
            parsed.stop = true;
            return true;
        case Id::Raw:
            out.raw = true;
            return true;
        case Id::Info:
            parsed.info = true;
            return true;
        case Id::Json:
            out.json = true;
            return true;
        case Id::Quiet:
            // Quiet and verbose share one field, so the later of the two wins.
            out.verbosity = Verbosity::Quiet;
            return true;
        case Id::Verbose:
            out.verbosity = Verbosity::Verbose;
            return true;
        case Id::NoClobber:
            out.noClobber = true;
            return true;
        case Id::NoMetadata:
            out.noMetadata = true;
            return true;
        case Id::Recursive:
            out.recursive = true;
            return true;
        case Id::Start:
            out.start = value;
            return checkTime("--start", value, error);
        case Id::Duration:
            out.duration = value;
            return checkTime("--duration", value, error);
        case Id::OutputDir:
            out.outputDir = value;
            return true;
        case Id::Jobs:
            return parseJobs(value, out.jobs, error);
    }
    return false;
}

}  // namespace

bool parseOptions(const std::vector<std::string> &args, Options &out, std::string &error) {
    // Defaults are restored first, so nothing from an earlier parse carries over.
    out = Options{};
    Parsed parsed;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size() && !parsed.stop; ++i) {
        const std::string &arg = args[i];
        // A lone "-" is an operand, and so is an empty argument, whose first character must not be
        // read as an option sign.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            // Only the first '=' splits, so "--duration==1:30" yields the value "=1:30", the form
            // that gives an end position.
            const std::size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const Spec *spec = findLong(name, error);
            if (spec == nullptr) return false;
            std::string value;
            if (eq != std::string::npos) {
                if (!spec->takesValue) {
                    error = "option " + displayName(*spec) + " takes no value";
                    return false;
                }
                value = arg.substr(eq + 1);
            } else if (spec->takesValue) {
                if (i + 1 >= args.size()) {
                    error = "option " + displayName(*spec) + " needs a value";
                    return false;
                }
                // The next argument is taken even if it starts with a dash, which lets "--start
                // -10" count from the end. The increment keeps the loop from reading it again as
                // an option.
                value = args[++i];
            }
            if (!apply(*spec, value, out, parsed, error)) return false;
            continue;
        }
        // Short options, combined: -qv, -j8, -qd DIR.
        for (std::size_t k = 1; k < arg.size() && !parsed.stop; ++k) {
            const Spec *spec = findShort(arg[k]);
            if (spec == nullptr) {
                error = "unknown option -" + std::string(1, arg[k]);
                return false;
            }
            std::string value;
            if (spec->takesValue) {
                if (k + 1 < arg.size()) {
                    // The rest of the cluster is the value: "-qj8" sets quiet and then takes "8"
                    // for the jobs. An '=' is not dropped, so "-j=8" is refused as a number.
                    value = arg.substr(k + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    error = "option -" + std::string(1, arg[k]) + " needs a value";
                    return false;
                }
                // The value used up the rest of the argument, so its letters must not be read as
                // further options.
                k = arg.size();
            }
            if (!apply(*spec, value, out, parsed, error)) return false;
        }
    }
    // Help and version return before the checks below, so they need no files.
    if (parsed.stop) return true;
    const bool info = parsed.info;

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
    if (out.recursive && !out.outputDir) {
        error = "--recursive needs --output-dir DIR";
        return false;
    }
    if (out.outputDir) {
        if (operands.empty()) {
            error = "--output-dir needs at least one input file";
            return false;
        }
        // Output names in a batch come from the input names, and "-" has none. This holds after
        // "--" too; a file of that name can be given as "./-".
        for (const std::string &in : operands)
            if (in == "-") {
                error = "--output-dir needs input files with names, not standard input";
                return false;
            }
        // The action is still Decode from the defaults, and outputDir being set is what selects
        // the batch.
        out.inputs = operands;
        out.inPath = operands[0];
        return true;
    }
    // Without a folder the two operands are input and output, in that order: one name gives the
    // first message, three give the second.
    if (operands.size() != 2) {
        error = operands.size() < 2 ? "an input and an output file are needed (or --output-dir DIR)"
                                    : "too many file names (to decode several files, give --output-dir DIR)";
        return false;
    }
    // The second operand is the output, so it is not listed among the inputs.
    out.inputs = {operands[0]};
    out.inPath = operands[0];
    out.outPath = operands[1];
    return true;
}

}  // namespace adpcmdec_tool
