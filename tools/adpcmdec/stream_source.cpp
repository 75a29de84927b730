// SPDX-License-Identifier: MIT
#include "stream_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "output_target.h"
#include "reporter.h"
#include "stream_check.h"

namespace adpcmdec_tool {
namespace {

// Bytes from the current position to the end, for a regular file.
std::optional<uint64_t> bytesLeftInFile(std::FILE *in) {
    struct stat info{};
    if (::fstat(::fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const off_t pos = ::ftello(in);  // 64 bits wide also where long is not (Windows, 32-bit systems)
    if (pos < 0 || static_cast<uint64_t>(info.st_size) < static_cast<uint64_t>(pos)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size) - static_cast<uint64_t>(pos);
}

}  // namespace

StreamSource::~StreamSource() {
    if (in != nullptr && in != stdin) std::fclose(in);
}

DecodeJob StreamSource::job() const {
    DecodeJob j;
    j.stream = &wave;
    j.layout = layout;
    j.dataBytes = claimedBytes;
    j.inputSeekable = seekable;
    // A streaming writer that could not go back leaves the fact count at 0.
    if (wave.factSamples && (wave.dataSizeKnown || *wave.factSamples != 0)) j.lastFrame = *wave.factSamples;
    return j;
}

std::optional<uint64_t> StreamSource::totalFrames() const {
    DecodeJob j = job();
    j.dataBytes = presentBytes;
    return plannedFrames(j);
}

int openStreamSource(const std::string &path, StreamSource &s, std::string &error) {
    s.path = path;
    s.name = inputName(path);
    s.in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (s.in == nullptr) {
        // Windows refuses to open a folder as a file (EACCES): say what it is.
        error = std::strerror(errno == EACCES && isDirectory(path) ? EISDIR : errno);
        return kExitIo;
    }
    struct stat inInfo{};
    if (::fstat(::fileno(s.in), &inInfo) == 0 && S_ISDIR(inInfo.st_mode)) {
        error = std::strerror(EISDIR);
        return kExitIo;
    }
    if (!readWaveHeader(s.in, s.wave, error)) {
        if (std::ferror(s.in)) {
            error = std::strerror(errno);
            return kExitIo;
        }
        return kExitBadInput;
    }
    s.claimedBytes = s.wave.dataSizeKnown ? std::optional<uint64_t>(s.wave.dataSize) : std::nullopt;
    s.presentBytes = s.claimedBytes;
    const std::optional<uint64_t> inFile = bytesLeftInFile(s.in);
    if (inFile) s.presentBytes = s.claimedBytes ? std::min(*s.claimedBytes, *inFile) : *inFile;
    s.seekable = inFile.has_value();
    s.decodable = checkDecodable(s.wave.format, s.layout, s.whyNot);
    return kExitOk;
}

}  // namespace adpcmdec_tool
