// SPDX-License-Identifier: MIT
#include "streams.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adpcmdec_wav.h"

namespace adpcmdec_bench {
namespace {

bool fileExists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool run(const std::string &command, std::string &error) {
    if (std::system(command.c_str()) == 0) return true;
    error = "failed: " + command;
    return false;
}

// Noise and a sweep make the encoder use every code and every predictor.
bool makeStream(const StreamKind &kind, const std::string &path, unsigned seconds, std::string &error) {
    const std::string len = std::to_string(seconds);
    const std::string source = path + ".src.wav";
    const std::string synth = kind.channels == 2 ? "synth " + len + " sine 100-3000 pinknoise"
                                                 : "synth " + len + " pinknoise synth " + len + " sine mix 300-2000";
    return run("sox -q -n -r 44100 -c " + std::to_string(kind.channels) + " -b 16 '" + source + "' " + synth +
                   " gain -8",
               error) &&
           run(kind.soxEncoding != nullptr
                   ? "sox -q '" + source + "' -e " + kind.soxEncoding + " '" + path + "'"
                   : "ffmpeg -nostdin -loglevel error -y -i '" + source + "' -c:a " + kind.ffmpegCodec +
                         " -block_size " + std::to_string(kind.blockSize) + " -fflags +bitexact '" + path + "'",
               error) &&
           std::remove(source.c_str()) == 0;
}

}  // namespace

ADPCM_FormatInfo Stream::formatInfo() const {
    ADPCM_FormatInfo info{};
    info.formatTag = kind.formatTag;
    info.channels = kind.channels;
    info.sampleRate = sampleRate;
    info.blockAlign = blockAlign;
    info.bitsPerSample = 4;
    info.extraSize = static_cast<uint16_t>(extraWords.size() * 2);
    info.extraData = extraWords.empty() ? nullptr : extraWords.data();
    return info;
}

bool loadStream(const StreamKind &kind, const std::string &dir, unsigned seconds, Stream &out, std::string &error) {
    const std::string path = dir + "/" + kind.name + "-" + std::to_string(seconds) + "s.wav";
    if (!fileExists(path) && !makeStream(kind, path, seconds, error)) return false;

    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::fseek(in, 0, SEEK_END);
    out.file.resize(static_cast<std::size_t>(std::ftell(in)));
    std::rewind(in);
    bool ok = std::fread(out.file.data(), 1, out.file.size(), in) == out.file.size();
    std::fclose(in);
    if (!ok) {
        error = "cannot read " + path;
        return false;
    }

    std::vector<uint64_t> readerMem((ADPCM_WavGetReaderSize() + 7) / 8);
    ADPCM_WavInfo wave{};
    int32_t code = 0;
    if (ADPCM_WavOpenMemory(readerMem.data(), out.file.data(), out.file.size(), &wave, &code) == nullptr) {
        error = path + ": " + ADPCM_WavErrorText(code);
        return false;
    }
    if (wave.formatTag != kind.formatTag || wave.channels != kind.channels) {
        error = path + " is not " + kind.name;
        return false;
    }
    const auto dataStart = static_cast<std::ptrdiff_t>(wave.dataOffset);
    out.data.assign(out.file.begin() + dataStart,
                    out.file.begin() + dataStart + static_cast<std::ptrdiff_t>(wave.dataBytes));

    out.kind = kind;
    out.blockAlign = wave.blockAlign;
    out.sampleRate = wave.sampleRate;
    const uint32_t extraBytes = wave.extraSize < ADPCM_WAV_EXTRA_KEPT ? wave.extraSize : ADPCM_WAV_EXTRA_KEPT;
    out.extraWords.assign(extraBytes / 2, 0);
    for (std::size_t i = 0; i < out.extraWords.size(); ++i)
        out.extraWords[i] = static_cast<uint16_t>(wave.extraData[2 * i] | (wave.extraData[2 * i + 1] << 8));
    return true;
}

Stream withPredictorZero(const Stream &ms) {
    Stream zeroed = ms;
    // sox and ffmpeg write the data chunk last.
    const std::size_t dataStart = ms.file.size() - ms.data.size();
    if (std::memcmp(ms.file.data() + dataStart, ms.data.data(), ms.data.size()) != 0) std::abort();
    for (std::size_t block = 0; block < ms.data.size(); block += ms.blockAlign) {
        for (unsigned ch = 0; ch < ms.kind.channels; ++ch) {
            zeroed.data[block + ch] = 0;
            zeroed.file[dataStart + block + ch] = 0;
        }
    }
    return zeroed;
}

}  // namespace adpcmdec_bench
