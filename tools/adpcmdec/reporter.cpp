// SPDX-License-Identifier: MIT
#include "reporter.h"

#include <mutex>

#include "output_target.h"

namespace adpcmdec_tool {
namespace {

std::mutex stderrLock;

}  // namespace

void Reporter::line(const std::string &text) {
    const std::string whole = text + "\n";
    std::string ignored;
    std::lock_guard<std::mutex> hold(stderrLock);
    if (!writeAll(2, whole.data(), whole.size(), ignored)) lostMessage_ = true;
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
