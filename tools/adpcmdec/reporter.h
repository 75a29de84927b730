// SPDX-License-Identifier: MIT
// What adpcmdec tells the user: errors, warnings and summary lines on
// standard error, each one line written whole (several files may be decoded
// at once), with control characters escaped, and text for standard output.
// A message that cannot be written still makes the run fail with the I/O
// status.
#pragma once

#include <atomic>
#include <string>

namespace adpcmdec_tool {

// Exit statuses; with several files the worst (largest) one wins.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitIo = 3;

class Reporter {
public:
    // "adpcmdec: NAME: WHAT"; returns `status` for the caller to pass on.
    int error(const std::string &name, const std::string &what, int status);
    // "adpcmdec: WHAT" and the pointer to --help.
    int usage(const std::string &what);
    void warning(const std::string &name, const std::string &what);
    // A line of its own on standard error (summaries, verbose notes).
    void note(const std::string &line);
    // Text for standard output; a failed write is reported as an error.
    bool toStdout(const std::string &text);
    // kExitIo when any message could not be written, else kExitOk.
    int writeStatus() const { return lostMessage_.load() ? kExitIo : kExitOk; }

    // A line kept at the bottom of a terminal and redrawn in place (a
    // batch's progress); other lines are written above it.
    void showStatus(const std::string &text);
    // Leaves the status line as it stands and moves on below it.
    void endStatus();

private:
    void line(const std::string &text);
    void put(const std::string &text);  // with stderrLock held
    std::atomic<bool> lostMessage_{false};
    std::string status_;     // the status line shown, if any (stderrLock)
    std::size_t drawn_ = 0;  // the widest status line drawn, for erasing it
};

// `text` with the bytes a terminal would act on written out: newline, tab
// and carriage return as \n, \t and \r, other bytes below 0x20, DEL and
// the C1 controls (U+0080 to U+009F in UTF-8) as \xHH. File names may hold
// any of them; messages never show one raw.
std::string escapeControls(const std::string &text);

// "standard input" / "standard output" for "-".
std::string inputName(const std::string &path);
std::string outputName(const std::string &path);

}  // namespace adpcmdec_tool
