// SPDX-License-Identifier: MIT
// The output of a run: standard output, or a temporary file next to the
// destination that becomes the destination only when the run succeeds, so
// a failed run leaves no partial file behind.
#pragma once

#include <cstdio>
#include <string>

namespace adpcmdec_tool {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();  // removes the temporary file unless committed

    // Opens "-" as standard output, anything else as a temporary file in the
    // destination's folder. Sets `error` on failure.
    bool open(const std::string &path, std::string &error);
    std::FILE *stream() const { return file_; }
    bool seekable() const;
    // Flushes, closes and renames the temporary file over the destination.
    bool commit(std::string &error);

private:
    void discard();

    std::FILE *file_ = nullptr;
    std::string path_;
    std::string tempPath_;
    bool isStdout_ = false;
};

}  // namespace adpcmdec_tool
