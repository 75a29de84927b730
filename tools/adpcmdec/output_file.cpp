// SPDX-License-Identifier: MIT
#include "output_file.h"

namespace adpcmdec_tool {

bool keptByNoClobber(const std::string &path) {
    if (path == "-") return false;
    Destination dest;
    std::string error;
    // A file this run may not write is kept anyway; a folder is an error.
    if (!resolveDestination(path, dest, error)) return fileIdentity(path).has_value() && !isDirectory(path);
    return dest.kind == DestinationKind::Regular;
}

OutputFile::~OutputFile() {
    std::string ignored;
    discard(ignored);
}

bool OutputFile::open(const std::string &path, bool keepExisting, std::string &error) {
    keepExisting_ = keepExisting;
    if (path == "-") {
        isStdout_ = true;
        fd_ = 1;
        // Only a regular file that this run starts at its first byte holds
        // nothing but this run's WAVE file; appending or after other output
        // (`>>`, a prefix) the streaming header stays as written.
        const DescriptorFacts facts = describeDescriptor(fd_);
        rewritable_ = facts.regular && !facts.appending && facts.offset && *facts.offset == 0;
        return true;
    }
    if (keepExisting && keptByNoClobber(path)) {
        existed_ = true;
        return true;
    }
    if (!resolveDestination(path, dest_, error)) return false;
    if (dest_.kind == DestinationKind::Stream) {
        fd_ = openStreamDestination(dest_, error);
        return fd_ >= 0;
    }
    fd_ = createTempFor(dest_, tempPath_, error);
    rewritable_ = fd_ >= 0;
    return fd_ >= 0;
}

bool OutputFile::write(const void *data, std::size_t n, std::string &error) {
    if (!writeAll(fd_, data, n, error)) return false;
    written_ += n;
    return true;
}

bool OutputFile::rewriteStart(const void *data, std::size_t n, std::string &error) {
    if (!rewritable_) return true;
    if (isStdout_) {
        const DescriptorFacts facts = describeDescriptor(fd_);
        if (!facts.offset || *facts.offset != written_) return true;
    }
    return writeAllAt(fd_, 0, data, n, error);
}

bool OutputFile::commit(std::string &error) {
    if (isStdout_) return true;
    // An existing file is replaced only by data that is on the disk: a crash
    // just after the rename must not leave an empty file where the old one was.
    if (dest_.kind == DestinationKind::Regular && !tempPath_.empty() && !syncFd(fd_, error)) return false;
    const int fd = fd_;
    fd_ = -1;
    if (!closeFd(fd, error)) return false;
    if (tempPath_.empty()) return true;
    if (keepExisting_) {
        switch (placeTempIfAbsent(tempPath_, dest_.path, error)) {
            case PlaceResult::Placed:
                break;
            case PlaceResult::Exists:
                existed_ = true;
                return discard(error);
            case PlaceResult::Failed:
                return false;
        }
    } else if (!replaceWithTemp(tempPath_, dest_.path, error)) {
        return false;
    }
    tempPath_.clear();
    return true;
}

bool OutputFile::discard(std::string &error) {
    if (fd_ >= 0 && !isStdout_) {
        std::string ignored;
        closeFd(fd_, ignored);
    }
    fd_ = -1;
    if (tempPath_.empty()) return true;
    if (!removeTemp(tempPath_, error)) return false;
    tempPath_.clear();
    return true;
}

}  // namespace adpcmdec_tool
