// SPDX-License-Identifier: MIT
// adpcmdec on files whose headers other programs write in their own ways:
// fact counts that cut whole blocks, ffmpeg's WAVE_FORMAT_EXTENSIBLE
// layout, RF64 input. Each is a small hand-built file.
#include <gtest/gtest.h>

#include "tool_fixture.h"

using namespace tool_testing;

namespace {

// The sub-format GUID is the two-byte format tag, written separately with putLe16, followed by
// these 14 bytes, 16 in all.
const uint8_t kGuidTail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// A block of 1024 bytes holds 1 + (1024 - 8) = 1017 frames, so the stream has 12204 and its last
// block covers those after 11187. Half the count (6102) and 0 lie before that block and must be
// ignored; 12204 - 100 = 12104 lies inside it and must trim the output.
TEST_F(Tool, AFactCountOutsideTheLastBlockIsIgnoredWithAWarning) {
    // IMA ADPCM stereo, 12 blocks of 1017 frames: libsndfile writes frames / 2.
    const Stream s = makeStream(0x11, 2, 1024, 12, 0, 50);
    const std::vector<int16_t> full = libraryDecode(s);
    // The decoded samples are interleaved, so two of them make one frame.
    const std::size_t frames = full.size() / 2;
    struct Case {
        const char *name;
        uint32_t fact;
        // Frames per channel the output must hold: the full count where the fact count is ignored.
        std::size_t frames;
        bool ignored;
    } cases[] = {
        {"half", static_cast<uint32_t>(frames / 2), frames, true},
        {"zero", 0, frames, true},
        {"inside the last block", static_cast<uint32_t>(frames - 100), frames - 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file("in.wav");
        writeBytes(in, riffWave({fmtChunk(s.fmt), factChunk(c.fact), {"data", s.data, std::nullopt}}));
        const std::string out = dir.file("out.wav");
        const RunResult r = dir.run(tool(quote(in) + " " + quote(out)));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pcmWaveSamples(readBytes(out), 2, 8000), firstFrames(full, c.frames, 2));
        // The full sentence is searched for, with the input's path and the rejected count, so a
        // change of wording in the tool shows up here.
        const std::string warning = "adpcmdec: " + in + ": warning: the fact chunk's count of " +
                                    std::to_string(c.fact) +
                                    " samples does not fall inside the last block; ignored, every block decoded\n";
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.ignored) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.ignored ? 2 : 1) << r.err;  // and the summary

        // --info must judge the count as decoding does: it prints the stored number, marks it when
        // ignored, and works out the duration from the frames that would be written.
        const RunResult info = dir.run(tool("--info " + quote(in)));
        ASSERT_EQ(info.status, 0);
        const std::string factLine = "fact sample count: " + std::to_string(c.fact) +
                                     (c.ignored ? " (ignored: it does not fall inside the last block)\n" : "\n");
        EXPECT_NE(info.out.find(factLine), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("(" + std::to_string(c.frames) + " samples per channel)"), std::string::npos)
            << info.out;
    }
}

TEST_F(Tool, FfmpegsExtensibleLayoutIsReadWithItsRealExtraData) {
    // Microsoft ADPCM mono with an eighth, custom coefficient pair that the
    // block headers use: valid bits (4) in the union word, the whole extra
    // data after the sub-format GUID.
    Stream s = makeStream(2, 1, 256, 3, 0, 51);
    s.fmt.extra = msExtra(500, {{300, -100}});
    // The first byte of a mono block selects its coefficient pair. With 7 the decode depends on
    // the custom eighth pair, so misplaced extra data would change the samples. It has to be set
    // before libraryDecode makes the expected result.
    for (std::size_t b = 0; b < 3; ++b) s.data[b * 256] = 7;
    const std::vector<int16_t> full = libraryDecode(s);
    FmtFields ext = s.fmt;
    ext.tag = 0xFFFE;
    // Cleared in the copy alone; s.fmt.extra is still needed whole further down.
    ext.extra.clear();
    putLe16(ext.extra, 4);
    // The channel mask, 4 for a front centre speaker, then the real format tag 2 as the start of
    // the GUID.
    putLe32(ext.extra, 4);
    putLe16(ext.extra, 2);
    ext.extra.insert(ext.extra.end(), kGuidTail, kGuidTail + 14);
    // The extra data goes in whole, including its leading samples-per-block word, because the
    // union word already holds the valid bits. The 500 that --info must print is 2 + 2 x (256 -
    // 7).
    ext.extra.insert(ext.extra.end(), s.fmt.extra.begin(), s.fmt.extra.end());
    const std::string in = dir.file("ext.wav");
    writeBytes(in, riffWave({fmtChunk(ext), {"data", s.data, std::nullopt}}));

    const RunResult info = dir.run(tool("--info " + quote(in)));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("format: Microsoft ADPCM (0x0002) in WAVE_FORMAT_EXTENSIBLE\n"), std::string::npos);
    EXPECT_NE(info.out.find("samples per block: 500\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("coefficient pairs: 8\n"), std::string::npos) << info.out;

    const std::string out = dir.file("out.wav");
    ASSERT_EQ(dir.run(tool(quote(in) + " " + quote(out))).status, 0);
    EXPECT_EQ(pcmWaveSamples(readBytes(out), 1, 8000), full);
}

TEST_F(Tool, Rf64InputIsRead) {
    const Stream s = makeStream(0x11, 1, 256, 4, 0, 52);
    const std::vector<int16_t> full = libraryDecode(s);
    // A block holds 1 + 2 x (256 - 4) = 505 frames, so 1715 falls inside the fourth block (1515 to
    // 2020) and is a count that trims.
    const uint64_t frames = 3 * 505 + 200;
    Chunk ds64{"ds64", {}, std::nullopt};
    // ds64 holds the RIFF size, the data size and the sample count as 64-bit values, low half
    // first. The RIFF size is left 0 and the file must still decode.
    for (uint64_t v : {uint64_t{0}, uint64_t{s.data.size()}, frames}) {
        putLe32(ds64.body, static_cast<uint32_t>(v));
        putLe32(ds64.body, static_cast<uint32_t>(v >> 32));
    }
    // No table entries follow, which makes the body 3 x 8 + 4 = 28 bytes.
    putLe32(ds64.body, 0);
    // 0xFFFFFFFF in the fact and data chunks means that the real value stands in ds64.
    Bytes file = riffWave({ds64, fmtChunk(s.fmt), factChunk(0xFFFFFFFFu), {"data", s.data, 0xFFFFFFFFu}});
    std::copy_n("RF64", 4, file.begin());
    const std::string in = dir.file("rf64.wav");
    writeBytes(in, file);
    for (bool piped : {false, true}) {
        SCOPED_TRACE(piped ? "piped" : "file");
        const std::string out = dir.file("out.wav");
        const RunResult r =
            dir.run(piped ? "cat " + quote(in) + " | " + tool("- " + quote(out)) : tool(quote(in) + " " + quote(out)));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pcmWaveSamples(readBytes(out), 1, 8000), firstFrames(full, frames, 1));
    }
    const RunResult info = dir.run(tool("--info " + quote(in)));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("container: RF64\n"), std::string::npos) << info.out;
    // The count shown has to come from ds64 (1715), not from the fact chunk's 0xFFFFFFFF.
    EXPECT_NE(info.out.find("fact sample count: " + std::to_string(frames) + "\n"), std::string::npos) << info.out;
}

}  // namespace
