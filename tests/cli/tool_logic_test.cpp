// SPDX-License-Identifier: MIT
// The pure logic of adpcmdec: times, the command line, the RIFF reader and
// block arithmetic.
#include <gtest/gtest.h>

#include <cstdio>

#include "block_layout.h"
#include "options.h"
#include "time_arg.h"
#include "wav_bytes.h"
#include "wav_format.h"

using namespace adpcmdec_tool;
using namespace tool_testing;

namespace {

struct TimeCase {
    const char *text;
    uint32_t rate;
    bool ok;
    uint64_t frames;
};

TEST(TimeArg, SoxSyntaxInSamplesPerChannel) {
    const TimeCase cases[] = {
        {"0", 8000, true, 0},
        {"2", 8000, true, 16000},
        {"1.5", 44100, true, 66150},
        {"0.0001", 8000, true, 1},         // 0.8 rounds up
        {"0.00006", 8000, true, 0},        // 0.48 rounds down
        {"0.0000625", 8000, true, 1},      // exactly half a sample rounds up
        {"1:30", 1000, true, 90000},
        {"1:00:00.25", 8000, true, 28802000},
        {"0:0:1", 10, true, 10},
        {"90", 1000, true, 90000},         // seconds above 59 are fine
        {".5", 8000, true, 4000},
        {"123s", 8000, true, 123},
        {"0s", 8000, true, 0},
        {"18446744073709551615s", 8000, true, 18446744073709551615ull},
        {"1.0000000004", 1000000000, true, 1000000000},  // digits past nine are dropped
        {"", 8000, false, 0},
        {"s", 8000, false, 0},
        {"1.5s", 8000, false, 0},
        {"-1", 8000, false, 0},
        {"1:2:3:4", 8000, false, 0},
        {"1:", 8000, false, 0},
        {"1.", 8000, false, 0},
        {"abc", 8000, false, 0},
        {"18446744073709551616s", 8000, false, 0},
        {"99999999999999999999", 8000, false, 0},
        {"5124095576030431:00:00", 8000, false, 0},  // hours overflow
    };
    for (const TimeCase &c : cases) {
        uint64_t frames = 0;
        EXPECT_EQ(parseTimeToFrames(c.text, c.rate, frames), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(frames, c.frames) << c.text;
    }
}

TEST(Options, FormsThatParse) {
    Options o;
    std::string err;
    ASSERT_TRUE(parseOptions({"in.wav", "out.wav"}, o, err));
    EXPECT_EQ(o.action, Action::Decode);
    EXPECT_EQ(o.inPath, "in.wav");
    EXPECT_EQ(o.outPath, "out.wav");
    EXPECT_FALSE(o.raw);

    ASSERT_TRUE(parseOptions({"--raw", "--start", "1.5", "--duration=100s", "-", "-"}, o, err));
    EXPECT_TRUE(o.raw);
    EXPECT_EQ(o.start, "1.5");
    EXPECT_EQ(o.duration, "100s");
    EXPECT_EQ(o.inPath, "-");
    EXPECT_EQ(o.outPath, "-");

    ASSERT_TRUE(parseOptions({"--info", "x.wav"}, o, err));
    EXPECT_EQ(o.action, Action::Info);
    EXPECT_EQ(o.inPath, "x.wav");

    ASSERT_TRUE(parseOptions({"--", "-odd.wav", "out.wav"}, o, err));
    EXPECT_EQ(o.inPath, "-odd.wav");

    ASSERT_TRUE(parseOptions({"in.wav", "--help"}, o, err));
    EXPECT_EQ(o.action, Action::Help);
    ASSERT_TRUE(parseOptions({"--version"}, o, err));
    EXPECT_EQ(o.action, Action::Version);
}

TEST(Options, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.wav"},
        {"a", "b", "c"},
        {"--bogus", "a", "b"},
        {"--start"},
        {"a", "b", "--duration"},
        {"--start=", "a", "b"},
        {"--info"},
        {"--json", "a"},
        {"--info", "-d", "x", "a"},
        {"-d", "x"},
        {"-d", "x", "-"},
        {"-j", "0", "-d", "x", "a"},
        {"--jobs=many", "-d", "x", "a"},
        {"--start", "in.wav", "out.wav"},
        {"--duration", "99999999999999999999", "a", "b"},
    };
    for (const auto &args : cases) {
        Options o;
        std::string err;
        EXPECT_FALSE(parseOptions(args, o, err)) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(err.empty());
    }
}

bool readHeader(const Bytes &file, WaveStream &ws, std::string &err, long *dataOffset = nullptr) {
    Bytes copy = file;
    if (copy.empty()) copy.push_back(0);  // fmemopen needs a non-empty buffer
    std::FILE *f = fmemopen(copy.data(), file.empty() ? 0 : copy.size(), "rb");
    if (f == nullptr) return false;
    const bool ok = readWaveHeader(f, ws, err);
    if (dataOffset != nullptr) *dataOffset = std::ftell(f);
    std::fclose(f);
    return ok;
}

TEST(WaveReader, SkipsUnknownAndOddChunksAndReadsFact) {
    FmtFields fmt;
    fmt.extra = imaExtra(505);
    const Bytes file = riffWave({{"LIST", {1, 2, 3}, std::nullopt},  // odd: one pad byte follows
                                 fmtChunk(fmt),
                                 {"cue ", Bytes(24, 7), std::nullopt},
                                 factChunk(1234),
                                 {"data", Bytes(300, 0), std::nullopt},
                                 {"LIST", Bytes(10, 0), std::nullopt}});
    WaveStream ws;
    std::string err;
    long offset = 0;
    ASSERT_TRUE(readHeader(file, ws, err, &offset)) << err;
    EXPECT_EQ(ws.format.formatTag, 0x11);
    EXPECT_EQ(ws.format.blockAlign, 256);
    EXPECT_EQ(ws.format.extra, imaExtra(505));
    ASSERT_TRUE(ws.factSamples.has_value());
    EXPECT_EQ(*ws.factSamples, 1234u);
    EXPECT_EQ(ws.dataSize, 300u);
    EXPECT_TRUE(ws.dataSizeKnown);
    EXPECT_EQ(offset, 12 + 8 + 4 + 8 + 20 + 8 + 24 + 8 + 4 + 8);
}

TEST(WaveReader, StreamingDataSizesMeanToTheEnd) {
    for (uint32_t size : {0u, 0xFFFFFFFFu}) {
        const Bytes file = riffWave({fmtChunk({}), {"data", Bytes(8, 0), size}});
        WaveStream ws;
        std::string err;
        ASSERT_TRUE(readHeader(file, ws, err)) << err;
        EXPECT_FALSE(ws.dataSizeKnown) << size;
    }
}

TEST(WaveReader, ExtensibleTakesItsSubFormatAndSamplesPerBlock) {
    // cbSize 22 + 4: union word 1017, channel mask, IMA ADPCM GUID, then two
    // format-specific bytes.
    Bytes ext;
    putLe16(ext, 1017);
    putLe32(ext, 3);
    const uint8_t guid[16] = {0x11, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    ext.insert(ext.end(), guid, guid + 16);
    ext.push_back(0xAB);
    ext.push_back(0xCD);
    FmtFields fmt;
    fmt.tag = 0xFFFE;
    fmt.extra = ext;
    WaveStream ws;
    std::string err;
    ASSERT_TRUE(readHeader(riffWave({fmtChunk(fmt), {"data", Bytes(4, 0), std::nullopt}}), ws, err)) << err;
    EXPECT_EQ(ws.format.formatTag, 0x11);
    EXPECT_EQ(ws.format.fileFormatTag, 0xFFFE);
    EXPECT_EQ(ws.format.extra, (Bytes{0xF9, 0x03, 0xAB, 0xCD}));

    ext[6 + 15] = 0x72;  // not the standard GUID tail
    fmt.extra = ext;
    EXPECT_FALSE(readHeader(riffWave({fmtChunk(fmt), {"data", Bytes(4, 0), std::nullopt}}), ws, err));
    EXPECT_EQ(err, "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format");
}

TEST(WaveReader, CbSizeBeyondTheChunkIsCut) {
    Chunk fmt = fmtChunk({});
    fmt.body[16] = 0x40;  // cbSize 64, but nothing follows
    WaveStream ws;
    std::string err;
    ASSERT_TRUE(readHeader(riffWave({fmt, {"data", Bytes(4, 0), std::nullopt}}), ws, err)) << err;
    EXPECT_TRUE(ws.format.extra.empty());
}

TEST(ExtraWords, LittleEndianBytesBecomeHostWords) {
    const std::vector<uint16_t> w = extraWords({0x34, 0x12, 0xFF, 0x80, 0x07});
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], 0x1234);
    EXPECT_EQ(w[1], 0x80FF);
}

TEST(BlockLayout, FramesOfWholeAndCutBlocks) {
    struct Case {
        uint16_t tag, channels, blockAlign;
        uint64_t dataBytes, frames;
    };
    const Case cases[] = {
        {0x11, 1, 256, 256, 505},
        {0x11, 1, 256, 512 + 3, 1010},      // 3 bytes: no whole header
        {0x11, 1, 256, 512 + 10, 1010 + 13},
        {0x11, 2, 2048, 2048, 2041},
        {0x11, 2, 32, 32 + 15, 25 + 1},     // header, but no whole 8-byte unit
        {0x11, 2, 32, 32 + 16, 25 + 9},
        {0x02, 1, 256, 256, 500},
        {0x02, 1, 256, 256 + 6, 500},
        {0x02, 1, 256, 256 + 9, 500 + 6},
        {0x02, 2, 1024, 1024 * 2, 2 * 1012},
        {0x02, 2, 1024, 1024 + 20, 1012 + 8},
    };
    for (const Case &c : cases) {
        BlockLayout layout;
        std::string why;
        ASSERT_TRUE(blockLayoutFor(c.tag, c.channels, c.blockAlign, layout, why));
        EXPECT_EQ(layout.framesInData(c.dataBytes), c.frames) << c.tag << " " << c.channels << " " << c.dataBytes;
    }
}

TEST(BlockLayout, RefusesBlocksThatNeverEnd) {
    struct Case {
        uint16_t tag, channels, blockAlign;
        bool ok;
    };
    const Case cases[] = {
        {0x11, 1, 4, false}, {0x11, 1, 5, true},  {0x11, 2, 8, false},  {0x11, 2, 16, true},
        {0x11, 2, 20, false}, {0x02, 1, 7, false}, {0x02, 1, 8, true},   {0x02, 2, 14, false},
        {0x02, 2, 15, true},
    };
    for (const Case &c : cases) {
        BlockLayout layout;
        std::string why;
        EXPECT_EQ(blockLayoutFor(c.tag, c.channels, c.blockAlign, layout, why), c.ok)
            << c.tag << " " << c.channels << " " << c.blockAlign;
        if (!c.ok) EXPECT_NE(why.find("block align"), std::string::npos);
    }
}

}  // namespace
