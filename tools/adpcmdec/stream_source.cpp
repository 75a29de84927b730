// SPDX-License-Identifier: MIT
#include "stream_source.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "format_names.h"
#include "framing/block_framing.h"
#include "output_target.h"
#include "reporter.h"

namespace adpcmdec_tool {
namespace {

// Input that cannot seek shows its bytes once: while the source captures,
// the first bytes read through the descriptor are kept (readChunkBody).
size_t readCapturing(void *user, void *buf, size_t n) {
    // The user pointer is the StreamSource that openStreamSource put there; the real read callback
    // and its own pointer are fetched from the input.
    auto *s = static_cast<StreamSource *>(user);
    const ADPCM_WavIO io = s->input.io();
    const size_t got = io.read(io.user, buf, n);
    if (got != static_cast<size_t>(-1) && got > 0 && s->capturing) {
        // Bytes past the limit still reach the reader but are not kept: with a limit of 100 and 90
        // held, a read of 32 keeps 10. This also holds captured at or below captureLimit, which
        // the subtraction relies on.
        const auto room = static_cast<size_t>(s->captureLimit - s->captured.size());
        const auto *bytes = static_cast<const unsigned char *>(buf);
        s->captured.insert(s->captured.end(), bytes, bytes + std::min(got, room));
    }
    return got;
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
        case ADPCM_WAV_ERR_BLOCK_ALIGN:
            if (const adpcmdec_vorn::BlockFraming *f = adpcmdec_vorn::framingOf(info.formatTag, info.channels))
                return name + (info.channels == 2 ? " stereo: " : " mono: ") + "block align " +
                       std::to_string(info.blockAlign) + " does not hold a " + std::to_string(f->headerBytes) +
                       "-byte header and whole " + std::to_string(f->unitBytes) + "-byte data units";
            // Without a known framing for this tag and channel count there are no sizes to name,
            // so the general text below serves.
            break;
        default:
            break;
    }
    return ADPCM_WavErrorText(error);
}

bool isFormatRefusal(int32_t error) {
    // These codes mean the header was read but describes something that cannot be decoded.
    // openStreamSource treats them as a successful open with a reason, and other codes as bad
    // input.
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
    // Standard input was not opened here, so it is left open.
    if (in != nullptr && in != stdin) std::fclose(in);
}

std::string StreamSource::readErrorText(int32_t readerError) const {
    if (readerError == ADPCM_WAV_ERR_READ || readerError == ADPCM_WAV_ERR_SEEK) {
        // An errno kept by readChunkBody comes first, then the input's own. EIO stands in when
        // both are 0, as strerror(0) would describe a success.
        const int e = bodyErrno != 0 ? bodyErrno : input.error();
        return std::strerror(e != 0 ? e : EIO);
    }
    return ADPCM_WavErrorText(readerError);
}

// Input that cannot seek is served from the captured bytes; a regular file is read through its
// descriptor, whose position is then put back. Only on Read is body complete: after Ended or
// Failed it can have its full size with zeros where nothing was read.
StreamSource::BodyRead StreamSource::readChunkBody(const ADPCM_WavChunk &chunk, std::vector<unsigned char> &body) {
    body.clear();
    if (!regular) {
        // Comparing the size with what is left after the offset avoids a sum that could wrap. With
        // 100 bytes captured, a chunk of 20 at offset 90 is NotHeld, as only 10 remain.
        if (chunk.offset > captured.size() || chunk.size > captured.size() - chunk.offset) return BodyRead::NotHeld;
        const auto from = captured.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
        body.assign(from, from + static_cast<std::ptrdiff_t>(chunk.size));
        return BodyRead::Read;
    }
    const int fd = ::fileno(in);
    const off_t resume = ::lseek(fd, 0, SEEK_CUR);
    // Chunk offsets count from the input's base, and this first test keeps base plus offset within
    // a signed 64-bit file position.
    if (resume < 0 || chunk.offset > static_cast<uint64_t>(INT64_MAX) - input.base() ||
        ::lseek(fd, static_cast<off_t>(input.base() + chunk.offset), SEEK_SET) < 0) {
        bodyErrno = resume < 0 ? errno : EINVAL;
        return BodyRead::Failed;
    }
    body.resize(static_cast<std::size_t>(chunk.size));
    std::size_t have = 0;
    BodyRead result = BodyRead::Read;
    while (have < body.size()) {
#ifdef _WIN32
        // The Windows read takes an unsigned int count, so each call asks for at most 1 GiB and
        // the loop fetches the rest.
        const int got =
            ::read(fd, body.data() + have, static_cast<unsigned>(std::min<size_t>(body.size() - have, 1u << 30)));
#else
        const ssize_t got = ::read(fd, body.data() + have, body.size() - have);
#endif
        // A signal interrupted the call before any byte arrived; nothing is lost by asking again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) bodyErrno = errno;
            // A read of 0 bytes means the file stops inside the chunk, which is told apart from a
            // read that failed.
            result = got < 0 ? BodyRead::Failed : BodyRead::Ended;
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    // The reader goes on from where it was.
    if (::lseek(fd, resume, SEEK_SET) < 0 && result != BodyRead::Failed) {
        // Even a complete body counts as failed here, since the reader would go on from the wrong
        // place. An earlier failure keeps its own errno.
        bodyErrno = errno;
        result = BodyRead::Failed;
    }
    return result;
}

void StreamSource::refreshInfo() {
    // Without a reader, info stays as the open left it, which is what describes a refused stream.
    if (reader != nullptr) ADPCM_WavGetInfo(reader, &info);
}

// A kExitOk result has two meanings: decodable is true and the reader is ready, or the format was
// refused, reader is null and whyNot says why. Failures to open or read give kExitIo and other
// broken input kExitBadInput, both with the text in error.
int openStreamSource(const std::string &path, StreamSource &s, std::string &error) {
    s.path = path;
    s.name = inputName(path);
    s.in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (s.in == nullptr) {
        // Windows refuses to open a folder as a file (EACCES): say what it is.
        error = std::strerror(errno == EACCES && isDirectory(path) ? EISDIR : errno);
        return kExitIo;
    }
    if (const int e = s.input.attach(::fileno(s.in)); e != 0) {
        error = std::strerror(e);
        return kExitIo;
    }
    s.regular = s.input.regular();
    ADPCM_WavIO io = s.input.io();
    // All the chunks before the data pass by during the open.
    s.capturing = !s.regular && s.captureLimit > 0;
    if (s.capturing) {
        // Forward only: no seek or size callback takes the user pointer.
        io.read = &readCapturing;
        io.user = &s;
    }
    // An array of uint64_t gives the reader 8-byte alignment, its size rounded up: 100 bytes need
    // 13 words. The reader lives in this memory, so the memory must outlast it.
    s.memory.reset(new uint64_t[(ADPCM_WavGetReaderSize() + 7) / 8]);
    int32_t code = 0;
    s.reader = ADPCM_WavOpen(s.memory.get(), &io, &s.info, &code);
    // Capturing covers the open alone, so the audio data read later does not fill up captured.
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
        // The refusal goes to whyNot and not to error, so the caller can still describe the stream
        // from info.
        s.whyNot = refusalText(code, s.info);
        return kExitOk;
    }
    error = refusalText(code, s.info);
    return kExitBadInput;
}

std::string factWarning(const ADPCM_WavInfo &info) {
    // An empty text means there is nothing to warn about, as in the two warnings further down.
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
    // A claimed size of UINT64_MAX marks a header that gives none, and there would be no figure to
    // quote.
    if ((info.warnings & ADPCM_WAV_WARN_CUT_SHORT) == 0 || info.dataBytesClaimed == UINT64_MAX) return {};
    return cutText(info.dataBytesClaimed, info.dataBytes);
}

std::string shrankWarning(const StreamSource &s) {
    const std::optional<uint64_t> endedAt = s.endedAt();
    if (!s.regular || !endedAt || s.info.dataBytes == UINT64_MAX) return {};
    // endedAt counts from the start of the stream: an end at 5044 with data from 44 leaves 5000
    // bytes. An end before the data counts as 0.
    const uint64_t present = *endedAt > s.info.dataOffset ? *endedAt - s.info.dataOffset : 0;
    // Reading got as far as the size known at open, so the file did not shrink.
    if (present >= s.info.dataBytes) return {};
    // Said as a cut found at open says it.
    if (s.info.dataBytesClaimed != UINT64_MAX) return cutText(s.info.dataBytesClaimed, present);
    // The header claimed no size, so the size found at open is the only one to compare with.
    return "the file ends after " + std::to_string(present) + " bytes of data, short of the " +
           std::to_string(s.info.dataBytes) + " it held when it was opened; decoded what is there";
}

}  // namespace adpcmdec_tool
