// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace adpcmdec_tool {
namespace {

// The temporary file a signal handler must remove: a run stopped by Ctrl-C
// or kill leaves no partial output either. One output per process.
char pendingTemp[4096];

extern "C" void removeTempAndDie(int sig) {
    if (pendingTemp[0] != '\0') ::unlink(pendingTemp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void guardTemp(const std::string &path) {
    if (path.size() >= sizeof pendingTemp) return;
    std::memcpy(pendingTemp, path.c_str(), path.size() + 1);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, removeTempAndDie);
}

void unguardTemp() { pendingTemp[0] = '\0'; }

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &path, std::string &error) {
    path_ = path;
    if (path == "-") {
        isStdout_ = true;
        file_ = stdout;
        return true;
    }
    // Same folder as the destination, so that the final rename stays on one
    // file system and is atomic.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    tempPath_ = name.data();
    guardTemp(tempPath_);
    // mkstemp makes the file private; give it the mode a plain fopen would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::seekable() const {
    if (file_ == nullptr) return false;
    struct stat info{};
    return ::fstat(::fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
}

bool OutputFile::commit(std::string &error) {
    if (isStdout_) {
        if (std::fflush(file_) != 0 || std::ferror(file_)) {
            error = errno != 0 ? std::strerror(errno) : "write failed";
            return false;
        }
        return true;
    }
    std::FILE *f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        error = std::strerror(errno);
        discard();
        return false;
    }
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        error = std::strerror(errno);
        discard();
        return false;
    }
    unguardTemp();
    tempPath_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_ != nullptr && !isStdout_) std::fclose(file_);
    file_ = nullptr;
    if (!tempPath_.empty()) std::remove(tempPath_.c_str());
    unguardTemp();
    tempPath_.clear();
}

}  // namespace adpcmdec_tool
