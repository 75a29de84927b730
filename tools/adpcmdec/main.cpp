// SPDX-License-Identifier: MIT
// adpcmdec: decodes Microsoft or IMA ADPCM WAVE files to 16-bit PCM WAVE
// (or raw samples) with libadpcmdec_vorn, driving it as a media host does.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "adpcmdec_vorn.h"
#include "batch_runner.h"
#include "file_decoder.h"
#include "file_info.h"
#include "input_tree.h"
#include "options.h"
#include "output_target.h"
#include "reporter.h"

#ifndef ADPCMDEC_TOOL_VERSION
#define ADPCMDEC_TOOL_VERSION "unknown"
#endif

using namespace adpcmdec_tool;

namespace {

// The library's release as its header gives it, beside the version word that
// ADPCM_GetDecVersion returns (an opaque number that hosts compare as a whole).
std::string versionText() {
    char text[160];
    std::snprintf(text, sizeof text, "adpcmdec %s\nlibadpcmdec_vorn %d.%d.%d (version word 0x%08X)\n",
                  ADPCMDEC_TOOL_VERSION, ADPCMDEC_VERSION_MAJOR, ADPCMDEC_VERSION_MINOR, ADPCMDEC_VERSION_PATCH,
                  static_cast<unsigned>(ADPCM_GetDecVersion()));
    return text;
}

int run(const Options &opt, Reporter &rep) {
    switch (opt.action) {
        case Action::Help:
            return rep.toStdout(kUsageText) ? kExitOk : kExitIo;
        case Action::Version:
            return rep.toStdout(versionText()) ? kExitOk : kExitIo;
        case Action::Info: {
            int worst = kExitOk;
            for (std::size_t i = 0; i < opt.inputs.size(); ++i) {
                // Text descriptions of several files are set apart by a blank line.
                if (i > 0 && !opt.json && !rep.toStdout("\n")) return kExitIo;
                worst = std::max(worst, describeFile(opt.inputs[i], opt.json, rep));
            }
            return worst;
        }
        case Action::Decode:
            break;
    }
    DecodeSettings settings;
    settings.raw = opt.raw;
    settings.range = RangeArgs{opt.start, opt.duration};
    settings.verbosity = opt.verbosity;
    settings.noClobber = opt.noClobber;
    settings.copyChunks = !opt.noMetadata;
    if (!opt.outputDir) return decodeFile(opt.inPath, opt.outPath, settings, rep);

    if (!isDirectory(*opt.outputDir)) return rep.error(*opt.outputDir, "not a folder that exists", kExitIo);
    const BatchInputs batch = collectBatchInputs(opt.inputs, *opt.outputDir, opt.raw, opt.recursive,
                                                 opt.verbosity == Verbosity::Verbose, rep);
    if (const int status = checkBatch(*opt.outputDir, batch.files, rep); status != kExitOk) return status;
    const int status = runBatch(batch.files, opt.jobs, settings, rep);
    if (batch.skipped > 0 && opt.verbosity != Verbosity::Quiet)
        rep.note("adpcmdec: skipped " + std::to_string(batch.skipped) + " file" + (batch.skipped == 1 ? "" : "s") +
                 " that " + (batch.skipped == 1 ? "is" : "are") + " not ADPCM WAVE");
    return std::max(status, batch.status);
}

}  // namespace

int main(int argc, char **argv) {
    installProcessGuards();
    Reporter rep;
    Options opt;
    std::string error;
    int status =
        parseOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error) ? run(opt, rep) : rep.usage(error);
    return std::max(status, rep.writeStatus());
}
