// SPDX-License-Identifier: MIT
// The output of one decode. A new or existing regular file is written as a
// temporary file beside it that replaces it only when the run succeeds, so
// a failed or killed run leaves no partial file and the old file stays; a
// device, FIFO or socket is written directly, in order; "-" is standard
// output as the caller left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output_target.h"

namespace adpcmdec_tool {

// Whether --no-clobber keeps what `path` names: an existing file (through
// links too), not a device, FIFO or socket, which are written as always.
bool keptByNoClobber(const std::string &path);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();  // removes the temporary file unless committed

    // Sets `error` to a one-line reason on failure. With `keepExisting`
    // (--no-clobber) an existing file is not replaced: open() returns true
    // with existed() set and nothing opened, and a file that appears while
    // this run writes is kept too (commit() sets existed()).
    bool open(const std::string &path, bool keepExisting, std::string &error);
    bool existed() const { return existed_; }
    bool write(const void *data, std::size_t n, std::string &error);
    // Whether the bytes at this run's start may be rewritten: a temporary
    // file, or standard output redirected to a regular file that this run
    // writes from its first byte, not appending.
    bool rewritable() const { return rewritable_; }
    // Rewrites the first bytes of this run's output. Leaves standard output
    // alone (and returns true) when something else has moved its position.
    bool rewriteStart(const void *data, std::size_t n, std::string &error);
    // Finishes the output: closes a file, renames a temporary file over the
    // destination (or, keeping an existing file, drops it and sets existed()).
    bool commit(std::string &error);
    // Drops a temporary file. False, with `error`, when it could not be
    // removed; tempPath() names it then.
    bool discard(std::string &error);

    DestinationKind kind() const { return dest_.kind; }
    const std::string &tempPath() const { return tempPath_; }
    bool isStandardOutput() const { return isStdout_; }

private:
    int fd_ = -1;
    Destination dest_;
    std::string tempPath_;
    bool isStdout_ = false;
    bool rewritable_ = false;
    bool keepExisting_ = false;
    bool existed_ = false;
    uint64_t written_ = 0;
};

}  // namespace adpcmdec_tool
