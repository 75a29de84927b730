// SPDX-License-Identifier: MIT
// adpcmdec on files that libsndfile writes (sndfile-convert -ima-adpcm and
// -ms-adpcm): the samples equal libsndfile's own decode over the length
// both give, and adpcmdec's length follows the fact rule. libsndfile's IMA
// ADPCM stereo writer stores half the frame count in fact, which lies
// outside the last block and must be ignored, with a warning.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "process_runner.h"
#include "wav_bytes.h"

using namespace tool_testing;

namespace {

const std::string kTool = ADPCMDEC_EXE;
const std::string kSox = SOX_EXE;
const std::string kSndfileConvert = SNDFILE_CONVERT_EXE;

struct Layout {
    uint16_t tag = 0, channels = 0, blockAlign = 0;
    std::optional<uint32_t> fact;
    uint64_t dataBytes = 0;
};

// Walks the chunks of a RIFF WAVE file, independently of the tool.
Layout readLayout(const Bytes &file) {
    Layout l;
    for (std::size_t pos = 12; pos + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(pos),
                             file.begin() + static_cast<std::ptrdiff_t>(pos + 4));
        const uint32_t size = getLe32(&file[pos + 4]);
        const uint8_t *body = &file[pos + 8];
        if (id == "fmt ") {
            l.tag = getLe16(body);
            l.channels = getLe16(body + 2);
            l.blockAlign = getLe16(body + 12);
        } else if (id == "fact") {
            l.fact = getLe32(body);
        } else if (id == "data") {
            l.dataBytes = std::min<uint64_t>(size, file.size() - pos - 8);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return l;
}

// Samples per channel of `bytes` of a block: the header's, then each unit's.
uint64_t framesIn(const Layout &l, uint64_t bytes) {
    const bool ms = l.tag == 2, stereo = l.channels == 2;
    const uint64_t header = (ms ? 7u : 4u) * l.channels, headerFrames = ms ? 2 : 1;
    const uint64_t unit = !ms && stereo ? 8 : 1, unitFrames = ms ? (stereo ? 1 : 2) : (stereo ? 8 : 2);
    if (bytes < header) return 0;
    return headerFrames + (bytes - header) / unit * unitFrames;
}

// The fact rule: the count trims only inside the last block.
uint64_t expectedFrames(const Layout &l) {
    const uint64_t whole = l.dataBytes / l.blockAlign, rest = l.dataBytes % l.blockAlign;
    const uint64_t all = whole * framesIn(l, l.blockAlign) + framesIn(l, rest);
    const uint64_t blocks = whole + (rest != 0 ? 1 : 0);
    const uint64_t beforeLast = blocks == 0 ? 0 : (blocks - 1) * framesIn(l, l.blockAlign);
    if (l.fact && *l.fact > beforeLast && *l.fact <= all) return *l.fact;
    return all;
}

struct Case {
    const char *encoding;  // sndfile-convert's option
    int channels;
    const char *seconds;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.encoding << " " << c.channels << " ch " << c.seconds << " s"; }

class Sndfile : public ::testing::TestWithParam<Case> {};

TEST_P(Sndfile, SamplesEqualLibsndfilesDecodeAndTheLengthFollowsFact) {
    const Case &c = GetParam();
    ScratchDir dir;
    const std::string src = dir.file("src.wav"), enc = dir.file("enc.wav");
    const std::string ours = dir.file("ours.raw"), theirs = dir.file("theirs.raw");
    // A chirp with noise: every code of the 4-bit alphabet gets used.
    ASSERT_EQ(dir.run(quote(kSox) + " -D -n -r 22050 -b 16 -c " + std::to_string(c.channels) + " " + quote(src) +
                      " synth " + c.seconds + " sine 100-8000 synth whitenoise mix vol 0.7")
                  .status,
              0);
    ASSERT_EQ(dir.run(quote(kSndfileConvert) + " " + c.encoding + " " + quote(src) + " " + quote(enc)).status, 0);
    ASSERT_EQ(dir.run(quote(kSndfileConvert) + " -pcm16 -endian=little " + quote(enc) + " " + quote(theirs)).status, 0);
    const RunResult r = dir.run(quote(kTool) + " --raw " + quote(enc) + " " + quote(ours));
    ASSERT_EQ(r.status, 0) << r.err;

    const Layout layout = readLayout(readBytes(enc));
    ASSERT_EQ(layout.channels, c.channels);
    const std::vector<int16_t> mine = samplesFromLe(readBytes(ours));
    const std::vector<int16_t> ref = samplesFromLe(readBytes(theirs));
    const std::size_t common = std::min(mine.size(), ref.size());
    ASSERT_GT(common, 0u);
    EXPECT_TRUE(std::equal(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(common), ref.begin()));
    EXPECT_EQ(mine.size(), expectedFrames(layout) * static_cast<std::size_t>(c.channels));
    // A fact count that does not fall inside the last block is ignored,
    // and the user is told.
    const bool ignored = layout.fact && expectedFrames(layout) != *layout.fact;
    EXPECT_EQ(r.err.find("warning") != std::string::npos, ignored) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Libsndfile, Sndfile,
                         ::testing::Values(Case{"-ima-adpcm", 1, "2"}, Case{"-ima-adpcm", 2, "2"},
                                           Case{"-ima-adpcm", 1, "1.2345"}, Case{"-ima-adpcm", 2, "1.2345"},
                                           Case{"-ms-adpcm", 1, "2"}, Case{"-ms-adpcm", 2, "2"},
                                           Case{"-ms-adpcm", 1, "1.2345"}, Case{"-ms-adpcm", 2, "1.2345"}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name = std::string(info.param.encoding + 1) +
                                                (info.param.channels == 1 ? "_mono_" : "_stereo_") + info.param.seconds;
                             for (char &ch : name)
                                 if (ch == '-' || ch == '.') ch = '_';
                             return name;
                         });

}  // namespace
