// SPDX-License-Identifier: MIT
#include "stream_source.h"

#include <cerrno>
#include <cstring>

#include "format_names.h"
#include "framing/block_framing.h"
#include "output_target.h"
#include "reporter.h"

namespace adpcmdec_tool {
namespace {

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
            break;
        default:
            break;
    }
    return ADPCM_WavErrorText(error);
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
        return std::strerror(input.error() != 0 ? input.error() : EIO);
    return ADPCM_WavErrorText(readerError);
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
    if (const int e = s.input.attach(::fileno(s.in)); e != 0) {
        error = std::strerror(e);
        return kExitIo;
    }
    s.regular = s.input.regular();
    const ADPCM_WavIO io = s.input.io();
    s.memory.reset(new uint64_t[(ADPCM_WavGetReaderSize() + 7) / 8]);
    int32_t code = 0;
    s.reader = ADPCM_WavOpen(s.memory.get(), &io, &s.info, &code);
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
    const std::optional<uint64_t> endedAt = s.endedAt();
    if (!s.regular || !endedAt || s.info.dataBytes == UINT64_MAX) return {};
    const uint64_t present = *endedAt > s.info.dataOffset ? *endedAt - s.info.dataOffset : 0;
    if (present >= s.info.dataBytes) return {};
    // Said as a cut found at open says it.
    if (s.info.dataBytesClaimed != UINT64_MAX) return cutText(s.info.dataBytesClaimed, present);
    return "the file ends after " + std::to_string(present) + " bytes of data, short of the " +
           std::to_string(s.info.dataBytes) + " it held when it was opened; decoded what is there";
}

}  // namespace adpcmdec_tool
