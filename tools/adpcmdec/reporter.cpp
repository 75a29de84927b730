// SPDX-License-Identifier: MIT
#include "reporter.h"

#include <mutex>

#include "output_target.h"

namespace adpcmdec_tool {
namespace {

// Messages are escaped, then written to descriptor 2 above an optional status line. Error, usage,
// warning and note all pass through line, which takes this lock, as showStatus and endStatus do,
// before calling put. The mutex is not recursive, so nothing that holds it may call line. It is
// shared by all Reporter objects, while status_ and drawn_ belong to each one.
std::mutex stderrLock;

}  // namespace

void Reporter::put(const std::string &text) {
    // The reason is dropped, as standard error was the place to tell it; the flag carries the
    // failure to writeStatus.
    std::string ignored;
    if (!writeAll(2, text.data(), text.size(), ignored)) lostMessage_ = true;
}

// With a status line shown, each line goes over it (erased with spaces, as
// no terminal control sequence is needed then) and the status line follows.
void Reporter::line(const std::string &text) {
    std::lock_guard<std::mutex> hold(stderrLock);
    if (status_.empty()) {
        put(text + "\n");
        return;
    }
    std::string all = "\r";
    all.append(drawn_, ' ').append("\r").append(text).append("\n").append(status_);
    // Erasure, message and redrawn status go out as one text, so the status line is not left
    // missing between separate puts.
    put(all);
    drawn_ = status_.size();
}

void Reporter::showStatus(const std::string &text) {
    std::lock_guard<std::mutex> hold(stderrLock);
    // Going from 12 characters to 9 adds three spaces to wipe the old tail and three backspaces to
    // return the cursor to the end of the text.
    const std::size_t pad = drawn_ > text.size() ? drawn_ - text.size() : 0;
    std::string all = "\r";
    all.append(text).append(pad, ' ').append(pad, '\b');
    put(all);
    status_ = text;
    drawn_ = text.size();
}

void Reporter::endStatus() {
    std::lock_guard<std::mutex> hold(stderrLock);
    if (status_.empty()) return;
    put("\n");
    status_.clear();
    drawn_ = 0;
}

int Reporter::error(const std::string &name, const std::string &what, int status) {
    line(escapeControls("adpcmdec: " + name + ": " + what));
    return status;
}

int Reporter::usage(const std::string &what) {
    // The hint is added after escaping, or its line break would be printed as \n.
    line(escapeControls("adpcmdec: " + what) + "\nTry 'adpcmdec --help'.");
    return kExitUsage;
}

void Reporter::warning(const std::string &name, const std::string &what) {
    line(escapeControls("adpcmdec: " + name + ": warning: " + what));
}

void Reporter::note(const std::string &text) { line(escapeControls(text)); }

bool Reporter::toStdout(const std::string &text) {
    std::string why;
    if (writeAll(1, text.data(), text.size(), why)) return true;
    error("standard output", why, kExitIo);
    return false;
}

std::string escapeControls(const std::string &text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The bytes C2 85 come out as \xc2\x85, while C2 A9, a printable character, passes
        // unchanged.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        else if (c1) {
            // Steps over the second byte too, so the loop does not copy it again.
            const auto next = static_cast<unsigned char>(text[++i]);
            out += {'\\', 'x', 'c', '2', '\\', 'x', kHex[next >> 4], kHex[next & 15]};
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string inputName(const std::string &path) { return path == "-" ? "standard input" : path; }
std::string outputName(const std::string &path) { return path == "-" ? "standard output" : path; }

}  // namespace adpcmdec_tool
