// SPDX-License-Identifier: MIT
// adpcmdec against sox on streams from real encoders. Signals are made at
// test time, encoded with sox's and ffmpeg's IMA ADPCM and Microsoft ADPCM
// encoders, and decoded by both adpcmdec and sox: the samples both produce
// must be identical. sox follows the published algorithms exactly on such
// streams; ffmpeg serves as an encoder only (its IMA decoder does not).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "process_runner.h"
#include "wav_bytes.h"

using namespace tool_testing;
namespace fs = std::filesystem;

namespace {

const std::string kTool = ADPCMDEC_EXE;
const std::string kSox = SOX_EXE;
const std::string kFfmpeg = FFMPEG_EXE;
const std::string kEspeak = ESPEAK_EXE;
const fs::path kWorkDir = CONFORMANCE_WORK_DIR;

enum class Encoder { SoxIma, SoxMs, FfmpegIma, FfmpegMs };

struct Case {
    std::string signal;
    int channels;
    int rate;
    Encoder encoder;
    int blockSize;  // ffmpeg only; sox picks its own from the rate
    bool piped;     // ffmpeg writing to a pipe: no fact chunk, no sizes
};

std::string encoderName(Encoder e) {
    switch (e) {
        case Encoder::SoxIma:
            return "SoxIma";
        case Encoder::SoxMs:
            return "SoxMs";
        case Encoder::FfmpegIma:
            return "FfmpegIma";
        case Encoder::FfmpegMs:
            return "FfmpegMs";
    }
    return "";
}

std::string caseName(const Case &c) {
    std::string n = c.signal + "_" + (c.channels == 1 ? "mono" : "stereo") + "_" + encoderName(c.encoder) + "_" +
                    std::to_string(c.rate);
    if (c.blockSize != 0) n += "_block" + std::to_string(c.blockSize);
    if (c.piped) n += "_piped";
    return n;
}

void PrintTo(const Case &c, std::ostream *os) { *os << caseName(c); }

std::vector<Case> allCases() {
    const char *signals[] = {"silence", "square", "chirp", "noise", "clicks", "speech"};
    // ffmpeg block sizes (powers of two from 32 to 8192), each at its own rate.
    const std::pair<int, int> ffmpegBlocks[] = {{32, 8000},    {64, 11025},   {256, 22050},
                                                {1024, 44100}, {4096, 48000}, {8192, 44100}};
    std::vector<Case> cases;
    for (const char *signal : signals) {
        for (int channels : {1, 2}) {
            for (int rate : {8000, 22050, 44100}) {
                cases.push_back({signal, channels, rate, Encoder::SoxIma, 0, false});
                cases.push_back({signal, channels, rate, Encoder::SoxMs, 0, false});
            }
            for (const auto &[block, rate] : ffmpegBlocks) {
                for (Encoder e : {Encoder::FfmpegIma, Encoder::FfmpegMs}) {
                    cases.push_back({signal, channels, rate, e, block, false});
                    if (block == 256) cases.push_back({signal, channels, rate, e, block, true});
                }
            }
        }
    }
    return cases;
}

void runOrFail(const ScratchDir &dir, const std::string &command) {
    const RunResult r = dir.run(command);
    ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
}

// Clicks: silence with alternating full-scale single-sample spikes; the right
// channel's come between the left channel's.
Bytes clicksWave(int rate, int channels) {
    Bytes pcm;
    for (int i = 0; i < rate; ++i) {
        for (int ch = 0; ch < channels; ++ch) {
            const int at = i + ch * 389;
            int16_t v = 0;
            if (at % 997 == 0) v = (at / 997) % 2 == 0 ? 32767 : -32768;
            putLe16(pcm, static_cast<uint16_t>(v));
        }
    }
    Chunk fmt{"fmt ", {}, std::nullopt};
    putLe16(fmt.body, 1);
    putLe16(fmt.body, static_cast<uint32_t>(channels));
    putLe32(fmt.body, static_cast<uint32_t>(rate));
    putLe32(fmt.body, static_cast<uint32_t>(rate * channels * 2));
    putLe16(fmt.body, static_cast<uint32_t>(channels * 2));
    putLe16(fmt.body, 16);
    return riffWave({fmt, {"data", pcm, std::nullopt}});
}

// The shell command that makes a signal as 16-bit PCM in `file` (speech goes
// through `voice` first); empty for the clicks, which are made here.
std::string signalRecipe(const Case &c, const std::string &file, const std::string &voice) {
    const std::string fmt = " -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 -e signed ";
    const bool stereo = c.channels == 2;
    const std::string sox = quote(kSox) + " -D -n" + fmt + quote(file) + " synth 1 ";
    // Full scale: the encoders' steps overshoot and the decoders saturate.
    if (c.signal == "square") return sox + (stereo ? "square 440 square 317" : "square 440") + " gain -n 0";
    if (c.signal == "silence") return sox + "sine 440 vol 0";
    if (c.signal == "chirp") return sox + (stereo ? "sine 50-10000 sine 10000-50" : "sine 50-10000") + " vol 0.9";
    if (c.signal == "noise") return sox + (stereo ? "whitenoise pinknoise" : "whitenoise") + " vol 0.9";
    if (c.signal == "speech") {
        return quote(kEspeak) + " -w " + quote(voice) +
               " 'Four bit adaptive differential pulse code modulation, decoded to sixteen bits.' && " + quote(kSox) +
               " -D " + quote(voice) + fmt + quote(file) + " trim 0 1.5 " + (stereo ? "remix 1 1v-0.5" : "remix 1");
    }
    return {};
}

// The signal, made once and shared by the cases that use it. Its name holds
// a hash of its recipe, so a changed recipe makes a new file; it is written
// under a temporary name and renamed, as cases may run in parallel.
fs::path signalFile(const Case &c, const ScratchDir &dir) {
    const std::string tmp = dir.file("signal.wav");
    const std::string recipe = signalRecipe(c, tmp, dir.file("voice.wav"));
    const std::string key = c.signal == "clicks" ? "clicks, 997 apart, v1" : signalRecipe(c, "OUT", "VOICE");
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(key));
    const fs::path target =
        kWorkDir / (c.signal + "-" + std::to_string(c.channels) + "-" + std::to_string(c.rate) + "-" + hash + ".wav");
    if (fs::exists(target)) return target;
    if (c.signal == "clicks")
        writeBytes(tmp, clicksWave(c.rate, c.channels));
    else
        runOrFail(dir, recipe);
    if (::testing::Test::HasFatalFailure()) return {};
    fs::create_directories(kWorkDir);
    fs::rename(tmp, target);
    return target;
}

// What the test needs from an encoded file, read with its own small parser.
struct Encoded {
    uint16_t tag = 0, channels = 0, blockAlign = 0;
    std::optional<uint32_t> fact;
    uint64_t dataBytes = 0;
    bool sizeKnown = true;
};

Encoded inspect(const Bytes &file) {
    Encoded e;
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(pos),
                             file.begin() + static_cast<std::ptrdiff_t>(pos + 4));
        const uint32_t size = getLe32(&file[pos + 4]);
        const uint8_t *body = &file[pos + 8];
        if (id == "fmt ") {
            e.tag = getLe16(body);
            e.channels = getLe16(body + 2);
            e.blockAlign = getLe16(body + 12);
        } else if (id == "fact") {
            e.fact = getLe32(body);
        } else if (id == "data") {
            const uint64_t left = file.size() - pos - 8;
            e.sizeKnown = size != 0 && size != 0xFFFFFFFFu;
            e.dataBytes = e.sizeKnown ? std::min<uint64_t>(size, left) : left;
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return e;
}

uint64_t framesPerBlock(const Encoded &e) {
    if (e.tag == 0x11) return e.channels == 1 ? 1 + 2 * (e.blockAlign - 4u) : 1 + (e.blockAlign - 8u);
    return e.channels == 1 ? 2 + 2 * (e.blockAlign - 7u) : 2 + (e.blockAlign - 14u);
}

class PeerConformance : public ::testing::TestWithParam<Case> {};

TEST_P(PeerConformance, SameSamplesAsSox) {
    const Case &c = GetParam();
    ScratchDir dir;
    const fs::path signal = signalFile(c, dir);
    ASSERT_FALSE(HasFatalFailure());

    const std::string enc = dir.file("enc.wav");
    const std::string ffmpeg = quote(kFfmpeg) + " -nostdin -v error -y -i " + quote(signal.string()) + " -c:a ";
    const std::string block = " -block_size " + std::to_string(c.blockSize);
    switch (c.encoder) {
        case Encoder::SoxIma:
            runOrFail(dir, quote(kSox) + " -D " + quote(signal.string()) + " -e ima-adpcm " + quote(enc));
            break;
        case Encoder::SoxMs:
            runOrFail(dir, quote(kSox) + " -D " + quote(signal.string()) + " -e ms-adpcm " + quote(enc));
            break;
        case Encoder::FfmpegIma:
        case Encoder::FfmpegMs: {
            const std::string codec = c.encoder == Encoder::FfmpegIma ? "adpcm_ima_wav" : "adpcm_ms";
            runOrFail(dir, ffmpeg + codec + block + (c.piped ? " -f wav - | cat > " : " ") + quote(enc));
            break;
        }
    }
    ASSERT_FALSE(HasFatalFailure());

    const std::string ours = dir.file("ours.raw"), theirs = dir.file("sox.raw");
    runOrFail(dir, quote(kTool) + " --raw " + quote(enc) + " " + quote(ours));
    runOrFail(dir, quote(kSox) + " -D " + quote(enc) + " -t raw -e signed -b 16 -L " + quote(theirs));
    ASSERT_FALSE(HasFatalFailure());

    const Encoded e = inspect(readBytes(enc));
    ASSERT_EQ(e.channels, c.channels);
    if (c.blockSize != 0) ASSERT_EQ(e.blockAlign, c.blockSize);
    EXPECT_EQ(e.fact.has_value(), !c.piped);
    EXPECT_EQ(e.sizeKnown, !c.piped);

    const std::vector<int16_t> a = samplesFromLe(readBytes(ours));
    const std::vector<int16_t> b = samplesFromLe(readBytes(theirs));
    ASSERT_EQ(a.size() % static_cast<std::size_t>(c.channels), 0u);
    const uint64_t frames = a.size() / static_cast<std::size_t>(c.channels);
    if (e.fact) {
        EXPECT_EQ(frames, *e.fact);
    } else {
        EXPECT_EQ(e.dataBytes % e.blockAlign, 0u) << "the encoder left a partial block";
        EXPECT_EQ(frames, e.dataBytes / e.blockAlign * framesPerBlock(e));
    }

    const std::size_t common = std::min(a.size(), b.size());
    ASSERT_GT(common, 0u);
    EXPECT_GE(common, a.size() - std::min(a.size(), framesPerBlock(e) * c.channels)) << "sox decoded far fewer samples";
    const auto diff = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
    if (diff.first != a.begin() + static_cast<std::ptrdiff_t>(common)) {
        const auto at = static_cast<std::size_t>(diff.first - a.begin());
        ADD_FAILURE() << "first difference at frame " << at / static_cast<std::size_t>(c.channels) << " channel "
                      << at % static_cast<std::size_t>(c.channels) << ": adpcmdec " << *diff.first << ", sox "
                      << *diff.second;
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, PeerConformance, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return caseName(info.param); });

}  // namespace
