// SPDX-License-Identifier: MIT
#include "reporter.h"

#include <mutex>

#include "output_target.h"

namespace adpcmdec_tool {
namespace {

std::mutex stderrLock;

}  // namespace

void Reporter::put(const std::string &text) {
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
    put("\r" + std::string(drawn_, ' ') + "\r" + text + "\n" + status_);
    drawn_ = status_.size();
}

void Reporter::showStatus(const std::string &text) {
    std::lock_guard<std::mutex> hold(stderrLock);
    const std::size_t pad = drawn_ > text.size() ? drawn_ - text.size() : 0;
    put("\r" + text + std::string(pad, ' ') + std::string(pad, '\b'));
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
    line("adpcmdec: " + name + ": " + what);
    return status;
}

int Reporter::usage(const std::string &what) {
    line("adpcmdec: " + what + "\nTry 'adpcmdec --help'.");
    return kExitUsage;
}

void Reporter::warning(const std::string &name, const std::string &what) {
    line("adpcmdec: " + name + ": warning: " + what);
}

void Reporter::note(const std::string &text) { line(text); }

bool Reporter::toStdout(const std::string &text) {
    std::string why;
    if (writeAll(1, text.data(), text.size(), why)) return true;
    error("standard output", why, kExitIo);
    return false;
}

std::string inputName(const std::string &path) { return path == "-" ? "standard input" : path; }
std::string outputName(const std::string &path) { return path == "-" ? "standard output" : path; }

}  // namespace adpcmdec_tool
