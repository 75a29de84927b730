// SPDX-License-Identifier: MIT
#include "input_tree.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "format_names.h"
#include "stream_source.h"

namespace adpcmdec_tool {
namespace {

namespace fs = std::filesystem;

// Whether a file found in a folder is for the batch: an ADPCM WAVE file,
// also one the decoder will refuse (its decode then says why), or one that
// cannot be read (likewise). Anything else, a WAVE file of another format
// included, is skipped; `why` says what it is.
bool isBatchInput(const std::string &path, std::string &why) {
    StreamSource src;
    std::string error;
    const int status = openStreamSource(path, src, error);
    if (status == kExitIo) return true;
    if (status != kExitOk) {
        why = error;
        return false;
    }
    if (src.decodable || src.info.formatTag == kFormatMsAdpcm || src.info.formatTag == kFormatImaAdpcm) return true;
    why = src.whyNot;
    return false;
}

class Walk {
public:
    Walk(const std::string &dir, bool raw, bool verbose, Reporter &rep, BatchInputs &out)
        : dir_(dir), raw_(raw), verbose_(verbose), rep_(rep), out_(out) {}

    void folder(const fs::path &root) { walk(root, root); }

private:
    void walk(const fs::path &root, const fs::path &folder) {
        std::error_code failed;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
            entries.push_back(*it);
        if (failed) {
            out_.status = std::max(out_.status, rep_.error(folder.string(), failed.message(), kExitIo));
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
        for (const fs::directory_entry &entry : entries) {
            std::error_code ignored;
            if (entry.is_directory(ignored)) {
                // A link to a folder is not followed: it may lead out of
                // the tree, or back into it.
                if (!entry.is_symlink(ignored)) walk(root, entry.path());
                continue;
            }
            file(root, entry);
        }
    }

    void file(const fs::path &root, const fs::directory_entry &entry) {
        std::error_code ignored;
        std::string why = "not a regular file";
        const std::string path = entry.path().string();
        // FIFOs and devices are not opened: reading one could wait forever.
        if (!entry.is_regular_file(ignored) || !isBatchInput(path, why)) {
            ++out_.skipped;
            if (verbose_) rep_.note("adpcmdec: " + path + ": skipped: " + why);
            return;
        }
        fs::path relative = entry.path().lexically_relative(root);
        relative.replace_extension(raw_ ? ".raw" : ".wav");
        out_.files.push_back({path, (fs::path(dir_) / relative).string(), true});
    }

    const std::string &dir_;
    bool raw_, verbose_;
    Reporter &rep_;
    BatchInputs &out_;
};

}  // namespace

BatchInputs collectBatchInputs(const std::vector<std::string> &inputs, const std::string &dir, bool raw, bool recursive,
                               bool verbose, Reporter &rep) {
    BatchInputs out;
    Walk walk(dir, raw, verbose, rep, out);
    for (const std::string &input : inputs) {
        std::error_code ignored;
        // A folder named on the command line is walked even through a link.
        if (recursive && fs::is_directory(input, ignored))
            walk.folder(input);
        else
            out.files.push_back({input, batchOutputPath(dir, input, raw), false});
    }
    return out;
}

}  // namespace adpcmdec_tool
