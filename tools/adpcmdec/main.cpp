// SPDX-License-Identifier: MIT
// adpcmdec: decodes a Microsoft or IMA ADPCM WAVE file to 16-bit PCM WAVE
// (or raw samples) with libadpcmdec_vorn, driving it as a media host does.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "adpcmdec_vorn.h"
#include "decode_driver.h"
#include "format_names.h"
#include "options.h"
#include "output_file.h"
#include "stream_check.h"
#include "stream_info.h"
#include "time_arg.h"
#include "wav_format.h"
#include "wav_writer.h"

#ifndef ADPCMDEC_TOOL_VERSION
#define ADPCMDEC_TOOL_VERSION "unknown"
#endif

using namespace adpcmdec_tool;

namespace {

// Exit statuses.
constexpr int kExitUsage = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitIo = 3;

int fail(const std::string &path, const std::string &what, int code) {
    std::fprintf(stderr, "adpcmdec: %s: %s\n", path.c_str(), what.c_str());
    return code;
}

int usageError(const std::string &what) {
    std::fprintf(stderr, "adpcmdec: %s\nTry 'adpcmdec --help'.\n", what.c_str());
    return kExitUsage;
}

void warn(const std::string &path, const std::string &what) {
    std::fprintf(stderr, "adpcmdec: %s: warning: %s\n", path.c_str(), what.c_str());
}

std::string displayName(const std::string &path) { return path == "-" ? "standard input" : path; }

class FileSink : public PcmSink {
public:
    explicit FileSink(std::FILE *out) : out_(out) {}
    bool write(const int16_t *samples, std::size_t count) override {
        return std::fwrite(samples, sizeof *samples, count, out_) == count;
    }

private:
    std::FILE *out_;
};

bool sameFile(const std::string &a, const std::string &b) {
    if (a == "-" || b == "-") return false;
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Bytes from the current position to the end, for a regular file.
std::optional<uint64_t> bytesLeftInFile(std::FILE *in) {
    struct stat info{};
    if (::fstat(::fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const long pos = std::ftell(in);
    if (pos < 0 || static_cast<uint64_t>(info.st_size) < static_cast<uint64_t>(pos)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size) - static_cast<uint64_t>(pos);
}

int run(const Options &opt) {
    const std::string inName = displayName(opt.inPath);
    std::FILE *in = opt.inPath == "-" ? stdin : std::fopen(opt.inPath.c_str(), "rb");
    if (in == nullptr) return fail(inName, std::strerror(errno), kExitIo);
    struct stat inInfo{};
    if (::fstat(::fileno(in), &inInfo) == 0 && S_ISDIR(inInfo.st_mode))
        return fail(inName, std::strerror(EISDIR), kExitIo);

    WaveStream wave;
    std::string error;
    if (!readWaveHeader(in, wave, error)) {
        if (std::ferror(in)) return fail(inName, std::strerror(errno), kExitIo);
        return fail(inName, error, kExitBadInput);
    }
    const WaveFormat &f = wave.format;
    BlockLayout layout;
    if (!checkDecodable(f, layout, error)) return fail(inName, error, kExitBadInput);

    // What the data chunk claims, and what a regular file really holds.
    const std::optional<uint64_t> claimed = wave.dataSizeKnown ? std::optional<uint64_t>(wave.dataSize) : std::nullopt;
    std::optional<uint64_t> present = claimed;
    const std::optional<uint64_t> inFile = bytesLeftInFile(in);
    if (inFile) present = claimed ? std::min(*claimed, *inFile) : *inFile;

    DecodeJob job;
    job.stream = &wave;
    job.layout = layout;
    job.dataBytes = claimed;
    job.inputSeekable = inFile.has_value();
    // A streaming writer that could not go back leaves the fact count at 0.
    if (wave.factSamples && (wave.dataSizeKnown || *wave.factSamples != 0)) job.lastFrame = *wave.factSamples;

    if (opt.start && !parseTimeToFrames(*opt.start, f.sampleRate, job.range.startFrame))
        return usageError("--start: '" + *opt.start + "' is not a time");
    if (opt.duration) {
        uint64_t frames = 0;
        if (!parseTimeToFrames(*opt.duration, f.sampleRate, frames))
            return usageError("--duration: '" + *opt.duration + "' is not a time");
        job.range.frameCount = frames;
    }
    DecodeJob expected = job;
    expected.dataBytes = present;
    const std::optional<uint64_t> planned = plannedFrames(expected);

    if (opt.action == Action::Info) {
        DecodeJob whole = expected;
        whole.range = DecodeRange{};
        std::fputs(describeStream(inName, wave, layout, {present, claimed, plannedFrames(whole)}).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kExitIo;
    }

    if (sameFile(opt.inPath, opt.outPath)) return usageError("the output file is the input file");
    const std::string outName = opt.outPath == "-" ? "standard output" : opt.outPath;
    const uint64_t frameBytes = 2u * f.channels;
    if (!opt.raw && planned && *planned * frameBytes > kUnknownSize - 36)
        return fail(inName, "the decoded stream is too large for a WAVE file (try --raw)", kExitBadInput);
    if (job.range.startFrame > 0 && planned && *planned == 0)
        warn(inName, "the start lies beyond the end of the stream");

    OutputFile out;
    if (!out.open(opt.outPath, error)) return fail(outName, error, kExitIo);
    const uint32_t plannedBytes = planned ? static_cast<uint32_t>(*planned * frameBytes) : kUnknownSize;
    if (!opt.raw && !writePcmWaveHeader(out.stream(), f.channels, f.sampleRate, plannedBytes))
        return fail(outName, std::strerror(errno), kExitIo);

    FileSink sink(out.stream());
    const DecodeResult result = decodeStream(in, job, sink);
    switch (result.status) {
    case DecodeResult::Status::Ok: break;
    case DecodeResult::Status::DecoderRefused: return fail(inName, "the decoder refuses the stream", kExitBadInput);
    case DecodeResult::Status::ReadFailed: return fail(inName, std::strerror(errno), kExitIo);
    case DecodeResult::Status::WriteFailed: return fail(outName, std::strerror(errno), kExitIo);
    }
    if (result.endedEarly || (claimed && present && *present < *claimed))
        warn(inName, "the data chunk claims " + std::to_string(*claimed) + " bytes but the file ends after " +
                         std::to_string(std::min(result.dataBytesRead, present.value_or(result.dataBytesRead))) +
                         "; decoded what is there");

    const uint64_t written = result.framesWritten * frameBytes;
    if (!opt.raw && written > kUnknownSize - 36)
        warn(outName, "more PCM than a WAVE header can count; its sizes say 0xFFFFFFFF (try --raw)");
    else if (!opt.raw && (!planned || written != plannedBytes) && out.seekable()) {
        if (std::fseek(out.stream(), 0, SEEK_SET) != 0 ||
            !writePcmWaveHeader(out.stream(), f.channels, f.sampleRate, static_cast<uint32_t>(written)))
            return fail(outName, std::strerror(errno), kExitIo);
    }
    if (!out.commit(error)) return fail(outName, error, kExitIo);
    if (in != stdin) std::fclose(in);

    std::FILE *summary = opt.outPath == "-" ? stderr : stdout;
    std::fprintf(summary, "%s: %s, %u channel%s, %u Hz, %llu samples (%s) -> %s\n", inName.c_str(),
                 formatName(f.formatTag), static_cast<unsigned>(f.channels), f.channels == 1 ? "" : "s",
                 static_cast<unsigned>(f.sampleRate), static_cast<unsigned long long>(result.framesWritten),
                 formatDuration(result.framesWritten, f.sampleRate).c_str(), outName.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options opt;
    std::string error;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error)) return usageError(error);
    switch (opt.action) {
    case Action::Help: std::fputs(kUsageText, stdout); return 0;
    case Action::Version:
        std::printf("adpcmdec %s, libadpcmdec_vorn version word 0x%08X\n", ADPCMDEC_TOOL_VERSION,
                    static_cast<unsigned>(ADPCM_GetDecVersion()));
        return 0;
    case Action::Info:
    case Action::Decode: break;
    }
    return run(opt);
}
