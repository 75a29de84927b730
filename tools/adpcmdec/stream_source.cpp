// SPDX-License-Identifier: MIT
#include "stream_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "format_names.h"
#include "output_target.h"
#include "reporter.h"

namespace adpcmdec_tool {
namespace {

// The descriptor is read directly, not through stdio, so that a pipe gives
// what it holds as soon as it holds it.
size_t readFile(void *user, void *buf, size_t n) {
    auto *s = static_cast<StreamSource *>(user);
    for (;;) {
#ifdef _WIN32
        // The Windows C runtime counts in unsigned int.
        const int got = ::read(::fileno(s->in), buf, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
#else
        const ssize_t got = ::read(::fileno(s->in), buf, n);
#endif
        if (got == 0 && s->regular) {
            const off_t at = ::lseek(::fileno(s->in), 0, SEEK_CUR);
            if (at >= 0 && static_cast<uint64_t>(at) >= s->base) s->endedAt = static_cast<uint64_t>(at) - s->base;
        }
        if (got > 0 && s->capturing) {
            const auto room = static_cast<size_t>(s->captureLimit - s->captured.size());
            const auto *bytes = static_cast<const unsigned char *>(buf);
            s->captured.insert(s->captured.end(), bytes, bytes + std::min(static_cast<size_t>(got), room));
        }
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) {
            s->ioErrno = errno;
            return static_cast<size_t>(-1);
        }
    }
}

int seekFile(void *user, uint64_t offset) {
    auto *s = static_cast<StreamSource *>(user);
    const uint64_t at = s->base + offset;
    if (at > static_cast<uint64_t>(INT64_MAX)) {
        s->ioErrno = EINVAL;
        return -1;
    }
    if (::lseek(::fileno(s->in), static_cast<off_t>(at), SEEK_SET) >= 0) return 0;
    s->ioErrno = errno;
    return -1;
}

uint64_t fileSize(void *user) {
    auto *s = static_cast<StreamSource *>(user);
    struct stat st {};
    if (::fstat(::fileno(s->in), &st) != 0 || static_cast<uint64_t>(st.st_size) < s->base) return UINT64_MAX;
    return static_cast<uint64_t>(st.st_size) - s->base;
}

// The sizes of the two ADPCM block layouts, for a refusal in words.
void blockUnits(const ADPCM_WavInfo &info, unsigned &header, unsigned &unit) {
    const bool stereo = info.channels == 2;
    if (info.formatTag == kFormatMsAdpcm) {
        header = stereo ? 14 : 7;
        unit = 1;
    } else {
        header = stereo ? 8 : 4;
        unit = stereo ? 8 : 1;
    }
}

// Why the reader refused a stream whose header it could read, in words that
// name what it found.
std::string refusalText(int32_t error, const ADPCM_WavInfo &info) {
    const std::string name = formatName(static_cast<uint16_t>(info.formatTag));
    switch (error) {
        case ADPCM_WAV_ERR_FORMAT:
            return (info.fileFormatTag == 0xFFFE ? "unsupported WAVE_FORMAT_EXTENSIBLE sub-format "
                                                 : "unsupported format ") +
                   formatNameAndTag(static_cast<uint16_t>(info.formatTag));
        case ADPCM_WAV_ERR_BITS:
            return name + " with " + std::to_string(info.bitsPerSample) + " bits per sample is not supported (only 4)";
        case ADPCM_WAV_ERR_CHANNELS:
            return name + " with " + std::to_string(info.channels) + " channels is not supported (only 1 or 2)";
        case ADPCM_WAV_ERR_BLOCK_ALIGN: {
            unsigned header = 0, unit = 0;
            blockUnits(info, header, unit);
            return name + (info.channels == 2 ? " stereo: " : " mono: ") + "block align " +
                   std::to_string(info.blockAlign) + " does not hold a " + std::to_string(header) +
                   "-byte header and whole " + std::to_string(unit) + "-byte data units";
        }
        default:
            return ADPCM_WavErrorText(error);
    }
}

bool isFormatRefusal(int32_t error) {
    switch (error) {
        case ADPCM_WAV_ERR_FORMAT:
        case ADPCM_WAV_ERR_BITS:
        case ADPCM_WAV_ERR_CHANNELS:
        case ADPCM_WAV_ERR_BLOCK_ALIGN_ZERO:
        case ADPCM_WAV_ERR_BLOCK_ALIGN:
        case ADPCM_WAV_ERR_SAMPLE_RATE_ZERO:
        case ADPCM_WAV_ERR_DECODER:
            return true;
        default:
            return false;
    }
}

}  // namespace

StreamSource::~StreamSource() {
    if (in != nullptr && in != stdin) std::fclose(in);
}

std::string StreamSource::readErrorText(int32_t readerError) const {
    if (readerError == ADPCM_WAV_ERR_READ || readerError == ADPCM_WAV_ERR_SEEK)
        return std::strerror(ioErrno != 0 ? ioErrno : EIO);
    return ADPCM_WavErrorText(readerError);
}

StreamSource::BodyRead StreamSource::readChunkBody(const ADPCM_WavChunk &chunk, std::vector<unsigned char> &body) {
    body.clear();
    if (!regular) {
        if (chunk.offset > captured.size() || chunk.size > captured.size() - chunk.offset) return BodyRead::NotHeld;
        const auto from = captured.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
        body.assign(from, from + static_cast<std::ptrdiff_t>(chunk.size));
        return BodyRead::Read;
    }
    const int fd = ::fileno(in);
    const off_t resume = ::lseek(fd, 0, SEEK_CUR);
    if (resume < 0 || chunk.offset > static_cast<uint64_t>(INT64_MAX) - base ||
        ::lseek(fd, static_cast<off_t>(base + chunk.offset), SEEK_SET) < 0) {
        ioErrno = resume < 0 ? errno : EINVAL;
        return BodyRead::Failed;
    }
    body.resize(static_cast<std::size_t>(chunk.size));
    std::size_t have = 0;
    BodyRead result = BodyRead::Read;
    while (have < body.size()) {
#ifdef _WIN32
        const int got =
            ::read(fd, body.data() + have, static_cast<unsigned>(std::min<size_t>(body.size() - have, 1u << 30)));
#else
        const ssize_t got = ::read(fd, body.data() + have, body.size() - have);
#endif
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) ioErrno = errno;
            result = got < 0 ? BodyRead::Failed : BodyRead::Ended;
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    // The reader goes on from where it was.
    if (::lseek(fd, resume, SEEK_SET) < 0 && result != BodyRead::Failed) {
        ioErrno = errno;
        result = BodyRead::Failed;
    }
    return result;
}

void StreamSource::refreshInfo() {
    if (reader != nullptr) ADPCM_WavGetInfo(reader, &info);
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
    struct stat st {};
    if (::fstat(::fileno(s.in), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        return kExitIo;
    }
    s.regular = ::fstat(::fileno(s.in), &st) == 0 && S_ISREG(st.st_mode);
    if (s.regular) {
        const off_t at = ::lseek(::fileno(s.in), 0, SEEK_CUR);
        if (at < 0)
            s.regular = false;
        else
            s.base = static_cast<uint64_t>(at);
    }
    ADPCM_WavIO io{};
    io.read = &readFile;
    io.seek = s.regular ? &seekFile : nullptr;
    io.size = s.regular ? &fileSize : nullptr;
    io.user = &s;
    s.memory.reset(new uint64_t[(ADPCM_WavGetReaderSize() + 7) / 8]);
    int32_t code = 0;
    // All the chunks before the data pass by during the open.
    s.capturing = !s.regular && s.captureLimit > 0;
    s.reader = ADPCM_WavOpen(s.memory.get(), &io, &s.info, &code);
    s.capturing = false;
    if (s.reader != nullptr) {
        s.decodable = true;
        return kExitOk;
    }
    if (code == ADPCM_WAV_ERR_READ || code == ADPCM_WAV_ERR_SEEK) {
        error = s.readErrorText(code);
        return kExitIo;
    }
    if (isFormatRefusal(code)) {
        s.whyNot = refusalText(code, s.info);
        return kExitOk;
    }
    error = refusalText(code, s.info);
    return kExitBadInput;
}

std::string factWarning(const ADPCM_WavInfo &info) {
    if ((info.warnings & ADPCM_WAV_WARN_FACT_IGNORED) == 0) return {};
    return "the fact chunk's count of " + std::to_string(info.factFrames) +
           " samples does not fall inside the last block; ignored, every block decoded";
}

namespace {

std::string cutText(uint64_t claimed, uint64_t present) {
    return "the data chunk claims " + std::to_string(claimed) + " bytes but the file ends after " +
           std::to_string(present) + "; decoded what is there";
}

}  // namespace

std::string cutShortWarning(const ADPCM_WavInfo &info) {
    if ((info.warnings & ADPCM_WAV_WARN_CUT_SHORT) == 0 || info.dataBytesClaimed == UINT64_MAX) return {};
    return cutText(info.dataBytesClaimed, info.dataBytes);
}

std::string shrankWarning(const StreamSource &s) {
    if (!s.regular || !s.endedAt || s.info.dataBytes == UINT64_MAX) return {};
    const uint64_t present = *s.endedAt > s.info.dataOffset ? *s.endedAt - s.info.dataOffset : 0;
    if (present >= s.info.dataBytes) return {};
    // Said as a cut found at open says it.
    if (s.info.dataBytesClaimed != UINT64_MAX) return cutText(s.info.dataBytesClaimed, present);
    return "the file ends after " + std::to_string(present) + " bytes of data, short of the " +
           std::to_string(s.info.dataBytes) + " it held when it was opened; decoded what is there";
}

}  // namespace adpcmdec_tool
