// SPDX-License-Identifier: MIT
// Framing of the block walker: what a call consumes and writes for each
// layout, where blocks end, and that any division of a stream into calls
// gives the same samples and the same final state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// Checks the decoder's framing in four layouts, two format tags in mono and stereo, by what each
// call reports and by the state it leaves. One group of tests compares single calls with counts
// worked out by hand. The other decodes a stream whole once, keeps the samples and channel state
// in a Snapshot, and compares other divisions of the same stream with it. Each decoder lives in
// its own StateMemory and must pass ADPCM_InitDecoder before its first decode.
struct Layout {
    const char *name;
    uint32_t tag;
    uint16_t channels;
    uint32_t headerSize;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Layout. A failing parameter then shows its name instead of its raw bytes.
void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

// The header grows with the channels: 7 bytes each for tag 0x02, 4 bytes each for tag 0x11.
const Layout kLayouts[] = {
    {"ms_mono", 0x02, 1, 7},
    {"ms_stereo", 0x02, 2, 14},
    {"ima_mono", 0x11, 1, 4},
    {"ima_stereo", 0x11, 2, 8},
};

// One row gives the input of a single call and what it must report. Samples are counted over both
// channels together, so an IMA stereo header alone gives 2.
struct Framing {
    uint32_t tag;
    uint16_t channels;
    uint16_t blockAlign;
    uint32_t offered;
    uint32_t used;
    uint32_t samples;
    uint16_t blockPos;
};

}  // namespace

// Rows follow from header plus whole units. IMA stereo offered 23 bytes uses 8 + 8 = 16 and gives
// 2 + 16 = 18 samples, leaving 7 bytes unread. With blocks of 24 bytes, 40 offered bytes are one
// block (2 + 32 samples) and 16 bytes of the next (2 + 16), so 52 samples and position 16.
TEST(BlockWalker, ConsumesWholeHeadersAndUnitsOnly) {
    const Framing cases[] = {
        // IMA mono, 4-byte header, 1-byte units.
        {0x11, 1, 256, 0, 0, 0, 0},
        {0x11, 1, 256, 3, 0, 0, 0},
        {0x11, 1, 256, 4, 4, 1, 4},
        {0x11, 1, 256, 5, 5, 3, 5},
        {0x11, 1, 256, 10, 10, 13, 10},
        // IMA stereo, 8-byte header, 8-byte units.
        {0x11, 2, 512, 7, 0, 0, 0},
        {0x11, 2, 512, 8, 8, 2, 8},
        {0x11, 2, 512, 9, 8, 2, 8},
        {0x11, 2, 512, 15, 8, 2, 8},
        {0x11, 2, 512, 16, 16, 18, 16},
        {0x11, 2, 512, 17, 16, 18, 16},
        {0x11, 2, 512, 23, 16, 18, 16},
        {0x11, 2, 512, 24, 24, 34, 24},
        // Microsoft mono, 7-byte header.
        {0x02, 1, 256, 6, 0, 0, 0},
        {0x02, 1, 256, 7, 7, 2, 7},
        {0x02, 1, 256, 8, 8, 4, 8},
        {0x02, 1, 256, 20, 20, 28, 20},
        // Microsoft stereo, 14-byte header.
        {0x02, 2, 512, 13, 0, 0, 0},
        {0x02, 2, 512, 14, 14, 4, 14},
        {0x02, 2, 512, 15, 15, 6, 15},
        {0x02, 2, 512, 20, 20, 16, 20},
        // Block ends.
        {0x11, 2, 24, 40, 40, 52, 16},
        {0x02, 1, 8, 16, 16, 8, 0},
        {0x11, 1, 5, 10, 10, 6, 0},
        {0x02, 2, 15, 44, 44, 16, 14},
        {0x11, 1, 256, 256, 256, 505, 0},
        {0x11, 1, 256, 259, 256, 505, 0},
        {0x11, 1, 256, 260, 260, 506, 4},
        {0x02, 1, 256, 256, 256, 500, 0},
        {0x02, 2, 512, 512, 512, 1000, 0},
        {0x11, 2, 512, 512, 512, 1010, 0},
    };
    for (const Framing &c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " ch " << c.channels << " align " << c.blockAlign
                                        << " offered " << c.offered);
        StateMemory m;
        const ADPCM_FormatInfo info = describe(c.tag, c.channels, c.blockAlign);
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
        // A data byte gives at most two 16-bit samples, so room for 4 per offered byte leaves the
        // input as the only limit.
        const CallResult r = decodeOnce(m.state(), randomBytes(c.offered, c.offered), 4 * c.offered);
        EXPECT_EQ(r.used, c.used);
        EXPECT_EQ(r.samples.size(), c.samples);
        EXPECT_EQ(m.state()->usedBytes, c.used);
        EXPECT_EQ(m.state()->outSamples, c.samples);
        EXPECT_EQ(m.state()->blockPos, c.blockPos);
        // Bytes that were not used remain the caller's to offer again; none is held back in the
        // state.
        EXPECT_EQ(m.state()->pending, 0);
    }
}

TEST(BlockWalker, AnIncompleteUnitIsOfferedAgainWithMore) {
    // Microsoft stereo: 10 bytes are too few for the header; offered again
    // with 10 more they decode as one call of 20 would.
    const auto stream = randomBytes(20, 99);
    const ADPCM_FormatInfo info = describe(0x02, 2, 512);
    StateMemory once, twice;
    ASSERT_NE(ADPCM_InitDecoder(once.mem(), &info), nullptr);
    ASSERT_NE(ADPCM_InitDecoder(twice.mem(), &info), nullptr);
    const CallResult whole = decodeOnce(once.state(), stream, 80);
    const CallResult first = decodeOnce(twice.state(), std::vector<uint8_t>(stream.begin(), stream.begin() + 10), 40);
    EXPECT_EQ(first.used, 0u);
    EXPECT_EQ(first.outBytes, 0u);
    // The first call used nothing, so the whole stream is offered again from its first byte, not
    // from byte 10.
    const CallResult second = decodeOnce(twice.state(), stream, 80);
    EXPECT_EQ(second.used, 20u);
    EXPECT_EQ(second.samples, whole.samples);
    // The 14-byte header gives 4 samples and the 6 bytes after it give 2 each: 4 + 12 = 16.
    EXPECT_EQ(whole.samples.size(), 16u);
}

TEST(BlockWalker, MalformedBlockAlignWrapsThePositionAfter64KiB) {
    // A block too short to hold a data unit never ends at blockAlign: the
    // 16-bit position wraps to 0 at 65536 bytes from the header's start and
    // the next bytes are read as a header.
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        // With 12, IMA stereo steps from 8 to 16 and never meets the end. For the other layouts 3
        // is less than the header, so the position is past it as soon as the header is read.
        const uint16_t align = l.channels == 2 && l.tag == 0x11 ? 12 : 3;  // IMA stereo: not 8 + 8n
        const uint32_t unit = l.tag == 0x11 && l.channels == 2 ? 8 : 1;
        StateMemory m;
        const ADPCM_FormatInfo info = describe(l.tag, l.channels, align);
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
        // One whole turn of the 16-bit position and one more header. The first call gets all but
        // the last byte, which leaves that second header one byte short.
        const auto stream = randomBytes(65536 + l.headerSize, 7);
        const CallResult r =
            decodeOnce(m.state(), std::vector<uint8_t>(stream.begin(), stream.end() - 1), 4 * 65536 + 64);
        EXPECT_EQ(r.used, 65536u);  // one header's worth short of a second block
        EXPECT_EQ(m.state()->blockPos, 0);
        const uint32_t unitSamples = unit == 8 ? 16 : 2;
        const uint32_t headerSamples = l.tag == 0x11 ? l.channels : 2 * l.channels;
        // For IMA mono this is 1 + 65532 * 2 = 131065 samples, for IMA stereo 2 + 8191 * 16 =
        // 131058.
        EXPECT_EQ(r.samples.size(), headerSamples + (65536 - l.headerSize) / unit * unitSamples);
        // Starts at byte 65536, where the first call stopped, so the header bytes it left unread
        // are offered again, now complete.
        const CallResult next =
            decodeOnce(m.state(), std::vector<uint8_t>(stream.end() - l.headerSize, stream.end()), 4 * l.headerSize);
        EXPECT_EQ(next.used, l.headerSize);
        EXPECT_EQ(m.state()->blockPos, l.headerSize);
    }
}

namespace {

// Holds the state of both codecs whatever the tag, so that one comparison serves every layout.
struct Snapshot {
    std::vector<int16_t> samples;
    uint16_t blockPos;
    unsigned char channels[sizeof(ADPCM_DecState::ms) + sizeof(ADPCM_DecState::dvi)];
};

Snapshot snapshot(const ADPCM_DecState &st, std::vector<int16_t> samples) {
    Snapshot s{std::move(samples), st.blockPos, {}};
    std::memcpy(s.channels, &st.dvi, sizeof st.dvi);
    std::memcpy(s.channels + sizeof st.dvi, &st.ms, sizeof st.ms);
    return s;
}

// ASSERT_EQ needs a void function and returns only from this one: after differing samples the
// state checks are skipped, but the calling test goes on.
void expectSame(const Snapshot &a, const Snapshot &b) {
    ASSERT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.blockPos, b.blockPos);
    EXPECT_EQ(std::memcmp(a.channels, b.channels, sizeof a.channels), 0);
}

}  // namespace

class SplitInvariance : public ::testing::TestWithParam<std::tuple<Layout, uint16_t>> {
protected:
    void SetUp() override {
        const auto &[layout, align] = GetParam();
        // For a block of 16 bytes the stream has 48 + 8 + 3 = 59 bytes.
        info_ = describe(layout.tag, layout.channels, align);
        // Several blocks plus a partial one and a few trailing bytes.
        stream_ = randomBytes(3u * align + align / 2 + 3, layout.tag * 1000u + align);
        StateMemory m;
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info_), nullptr);
        // The reference result: the callback names the full size, so the stream is offered
        // undivided.
        whole_ = snapshot(*m.state(), decodeInPieces(m.state(), stream_, [&] { return stream_.size(); }));
    }
    ADPCM_FormatInfo info_{};
    std::vector<uint8_t> stream_;
    Snapshot whole_;
};

TEST_P(SplitInvariance, EverySplitIntoTwoCallsGivesTheSameResult) {
    // Both ends count: a cut of 0 makes the first piece empty, and a cut at the size offers
    // everything at once.
    for (std::size_t cut = 0; cut <= stream_.size(); ++cut) {
        SCOPED_TRACE(cut);
        StateMemory m;
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info_), nullptr);
        bool first = true;
        const auto samples = decodeInPieces(m.state(), stream_, [&] {
            // After the first piece the full size is asked for, which is at least what remains.
            const std::size_t n = first ? cut : stream_.size();
            first = false;
            return n;
        });
        expectSame(snapshot(*m.state(), samples), whole_);
    }
}

TEST_P(SplitInvariance, RandomPiecesGiveTheSameResult) {
    std::mt19937 rng(17);
    // With a limit of 1 every piece is a single byte, less than any header; 9 is one more than the
    // 8-byte IMA stereo unit.
    for (unsigned maxPiece : {1u, 2u, 7u, 9u, 33u, 300u}) {
        SCOPED_TRACE(maxPiece);
        StateMemory m;
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info_), nullptr);
        std::uniform_int_distribution<std::size_t> piece(1, maxPiece);
        const auto samples = decodeInPieces(m.state(), stream_, [&] { return piece(rng); });
        expectSame(snapshot(*m.state(), samples), whole_);
    }
}

TEST_P(SplitInvariance, SmallOutputRoomsGiveTheSameResult) {
    // The host's room, not its input, limits every call here.
    for (uint32_t room : {56u, 60u, 64u, 100u, 1024u}) {
        SCOPED_TRACE(room);
        StateMemory m;
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info_), nullptr);
        std::vector<int16_t> all;
        std::size_t pos = 0;
        for (;;) {
            std::vector<int16_t> out(room / 2);
            // In bytes, both ways: the room on entry, what was written on return. Hence the
            // halving for counts of samples.
            uint32_t outSize = room;
            const uint32_t used = ADPCM_Decode(m.state(), stream_.data() + pos,
                                               static_cast<uint32_t>(stream_.size() - pos), out.data(), &outSize);
            ASSERT_LE(outSize, room);
            all.insert(all.end(), out.begin(), out.begin() + outSize / 2);
            pos += used;
            // Using nothing is taken as the end of the stream, possibly with a few bytes left that
            // make no whole unit. A room must therefore be large enough for each call to advance.
            if (used == 0) break;
        }
        expectSame(snapshot(*m.state(), all), whole_);
    }
}

// Four layouts by three block sizes give 12 instances of each test. All three sizes are 8 + 8n, as
// IMA stereo needs, and exceed the largest header of 14 bytes.
INSTANTIATE_TEST_SUITE_P(AllLayouts, SplitInvariance,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::Values<uint16_t>(16, 40, 256)),
                         [](const ::testing::TestParamInfo<std::tuple<Layout, uint16_t>> &info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // such as ms_mono_16.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });
