// SPDX-License-Identifier: MIT
// Every buffer the library touches placed against an inaccessible page: the
// input, the output room, the state memory and the extra data of set-up. A
// read or write of a single byte too many faults and fails the test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "guarded_memory.h"
#include "robustness_support.h"

using namespace robustness;
using testing_support::randomBytes;

namespace {

class GuardPages : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        if (!kGuardPagesAvailable) GTEST_SKIP() << "no guard pages on this platform";
    }
};

ADPCM_FormatInfo describeLayout(const Layout &l, uint16_t blockAlign) {
    return testing_support::describe(l.tag, l.channels, blockAlign);
}

// Three blocks and a part of a fourth: whole blocks, block ends and a cut
// inside a block all occur. Kept under a page so that every byte a call may
// not touch lies inside the guard page.
std::vector<uint8_t> streamFor(const Layout &l, uint16_t blockAlign) {
    return randomBytes(std::min<std::size_t>(3u * blockAlign + blockAlign / 2 + 5, 2000), blockAlign * 7u + l.tag);
}

}  // namespace

TEST_P(GuardPages, InputEndingAtTheGuardIsDecodedAsAnywhereElse) {
    const Layout &l = GetParam();
    for (uint16_t align : {l.shortBlock, l.longBlock}) {
        const ADPCM_FormatInfo info = describeLayout(l, align);
        const auto stream = streamFor(l, align);
        for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
            for (std::size_t n = 0; n <= stream.size(); ++n) {
                const std::vector<uint8_t> offered(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
                Reference ref;
                decodeReference(info, offered, ref);
                GuardedBytes in(n, at);
                ASSERT_TRUE(in.ok());
                std::copy(offered.begin(), offered.end(), in.data());
                testing_support::StateMemory m;
                ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
                std::vector<int16_t> out(2 * n + 1);
                uint32_t outSize = static_cast<uint32_t>(4 * n);
                const uint32_t used =
                    ADPCM_Decode(m.state(), in.data(), static_cast<uint32_t>(n), out.data(), &outSize);
                ASSERT_EQ(used, ref.used) << "align " << align << " n " << n;
                out.resize(outSize / 2);
                ASSERT_EQ(out, ref.samples) << "align " << align << " n " << n;
            }
        }
    }
}

// The bytes of an incomplete header or unit, and the bytes beyond a quarter
// of the output room, are not read at all: here they lie in the guard page.
TEST_P(GuardPages, NothingPastTheConsumedBytesIsRead) {
    const Layout &l = GetParam();
    for (uint16_t align : {l.shortBlock, l.longBlock}) {
        const ADPCM_FormatInfo info = describeLayout(l, align);
        const auto stream = streamFor(l, align);
        const uint32_t offered = static_cast<uint32_t>(stream.size());
        for (uint32_t room = 0; room <= 4 * offered + 4; room += 2) {
            // What a call with this room consumes, from ordinary memory.
            testing_support::StateMemory probe;
            ASSERT_NE(ADPCM_InitDecoder(probe.mem(), &info), nullptr);
            const uint32_t consumed = testing_support::decodeOnce(probe.state(), stream, room).used;
            ASSERT_LE(consumed, room / 4);

            GuardedBytes in(consumed, GuardAt::End);
            ASSERT_TRUE(in.ok());
            std::copy(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(consumed), in.data());
            testing_support::StateMemory m;
            ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
            std::vector<int16_t> out(room / 2 + 1);
            uint32_t outSize = room;
            // Claims all of the stream; only the consumed bytes are readable.
            EXPECT_EQ(ADPCM_Decode(m.state(), in.data(), offered, out.data(), &outSize), consumed) << room;
            EXPECT_TRUE(sameDecoderState(*m.state(), *probe.state())) << room;
        }
    }
}

TEST_P(GuardPages, OutputRoomEndingAtTheGuardIsNeverOverrun) {
    const Layout &l = GetParam();
    for (uint16_t align : {l.shortBlock, l.longBlock}) {
        const ADPCM_FormatInfo info = describeLayout(l, align);
        const auto stream = streamFor(l, align);
        Reference ref;
        decodeReference(info, stream, ref);
        std::vector<uint32_t> rooms;
        for (uint32_t r = 0; r <= 300; ++r) rooms.push_back(r);
        for (uint32_t r : {1023u, 1024u, static_cast<uint32_t>(4 * stream.size())}) rooms.push_back(r);
        for (GuardAt at : {GuardAt::End, GuardAt::Start})
            for (uint32_t room : rooms) {
                SCOPED_TRACE(testing::Message() << "align " << align << " room " << room);
                // int16 output needs an even address: an odd room ends one
                // byte before the guard, and that byte must stay untouched.
                GuardedBytes outMem(room + (room & 1u), at);
                ASSERT_TRUE(outMem.ok());
                auto *out = reinterpret_cast<int16_t *>(outMem.data());
                testing_support::StateMemory m;
                ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
                std::vector<int16_t> all;
                std::size_t pos = 0;
                for (;;) {
                    std::memset(outMem.data(), kFill, outMem.size());
                    uint32_t outSize = room;
                    const uint32_t used = ADPCM_Decode(m.state(), stream.data() + pos,
                                                       static_cast<uint32_t>(stream.size() - pos), out, &outSize);
                    ASSERT_LE(outSize, room);
                    ASSERT_LE(used, room / 4);
                    for (std::size_t b = outSize; b < outMem.size(); ++b) ASSERT_EQ(outMem.data()[b], kFill) << b;
                    all.insert(all.end(), out, out + outSize / 2);
                    pos += used;
                    if (used == 0) break;
                }
                ASSERT_TRUE(outMem.untouchedOutside());
                // Rooms below 56 bytes may stall before the stream's end; the
                // samples they give are still the stream's first ones.
                if (room >= 56) {
                    ASSERT_EQ(all, ref.samples);
                } else {
                    ASSERT_LE(all.size(), ref.samples.size());
                    ASSERT_TRUE(std::equal(all.begin(), all.end(), ref.samples.begin()));
                }
            }
    }
}

// The reported 156 bytes, pointer-aligned as the host contract asks. Where
// pointers take 8 bytes the guard starts at the next aligned address, 4 bytes
// after the reported size, and those 4 bytes must keep their fill.
TEST_P(GuardPages, StateMemoryOfTheReportedSizeIsAllThatIsTouched) {
    const Layout &l = GetParam();
    uint32_t outRoom = 0, stateSize = 0;
    ASSERT_EQ(ADPCM_GetDecBufferSize(1024, &outRoom, &stateSize), 1);
    ASSERT_EQ(stateSize, testing_support::kStateBytes);
    for (uint16_t align : {l.shortBlock, l.longBlock})
        for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
            SCOPED_TRACE(testing::Message() << "align " << align << (at == GuardAt::End ? " at end" : " at start"));
            const ADPCM_FormatInfo info = describeLayout(l, align);
            const auto stream = streamFor(l, align);
            Reference ref;
            decodeReference(info, stream, ref);

            GuardedBytes mem(kStateSlot, at);
            ASSERT_TRUE(mem.ok());
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(mem.data()) % kStateAlign, 0u);
            std::memset(mem.data(), kFill, mem.size());
            auto tailKeptItsFill = [&] {
                for (std::size_t b = stateSize; b < mem.size(); ++b)
                    if (mem.data()[b] != kFill) return false;
                return mem.untouchedOutside();
            };

            // Refused on fresh memory: nothing written.
            ADPCM_FormatInfo bad = info;
            bad.bitsPerSample = 3;
            EXPECT_EQ(ADPCM_InitDecoder(mem.data(), &bad), nullptr);
            for (std::size_t b = 0; b < mem.size(); ++b) ASSERT_EQ(mem.data()[b], kFill) << b;

            ADPCM_DecState *st = ADPCM_InitDecoder(mem.data(), &info);
            ASSERT_EQ(st, reinterpret_cast<ADPCM_DecState *>(mem.data()));
            EXPECT_TRUE(tailKeptItsFill());
            // Pieces of 13 bytes, re-offering what is left, as a host would.
            const auto samples = testing_support::decodeInPieces(st, stream, [] { return std::size_t{13}; });
            EXPECT_EQ(samples, ref.samples);
            EXPECT_TRUE(sameDecoderState(*st, *ref.memory.state()));
            ADPCM_FlushDecoder(st);
            // Refused over a working decoder: nothing written either.
            std::vector<unsigned char> before(mem.data(), mem.data() + mem.size());
            EXPECT_EQ(ADPCM_InitDecoder(mem.data(), &bad), nullptr);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), mem.data()));
            EXPECT_TRUE(tailKeptItsFill());
        }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, GuardPages, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout> &p) { return std::string(p.param.name); });

// Set-up reads no byte of the extra data beyond extraSize, whatever the
// words there claim, and nothing of the description beyond its end.
TEST(GuardPagesSetUp, ExtraDataEndingAtTheGuardIsReadNoFurther) {
    if (!kGuardPagesAvailable) GTEST_SKIP() << "no guard pages on this platform";
    struct Case {
        uint32_t tag;
        uint16_t numCoef;  // word 1 of the extra data
        uint16_t extraSize;
    };
    std::vector<Case> cases;
    for (uint16_t size = 0; size <= 3; ++size) cases.push_back({ADPCM_FORMAT_DVIADPCM, 0, size});
    for (int coefCount : {0, 7, 8, 9, 16, 17, 18, 0xFFFF}) {
        const auto numCoef = static_cast<uint16_t>(coefCount);
        const uint16_t whole = static_cast<uint16_t>(4 + 4 * (numCoef > 20 ? 20 : numCoef));
        for (uint16_t size : {uint16_t{0}, uint16_t{2}, uint16_t{3}, uint16_t{4}, uint16_t{5},
                              static_cast<uint16_t>(whole - 1), whole, static_cast<uint16_t>(whole + 1)})
            cases.push_back({ADPCM_FORMAT_MSADPCM, numCoef, size});
    }
    for (const Case &c : cases)
        for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
            SCOPED_TRACE(testing::Message()
                         << "tag " << c.tag << " numCoef " << c.numCoef << " extraSize " << c.extraSize);
            // Words: samples per block, numCoef, then pairs 1000+j, -100-j.
            std::vector<unsigned char> words(4 + 4 * 20);
            auto put = [&](std::size_t at16, int v) {
                const auto u = static_cast<uint16_t>(v);
                std::memcpy(&words[2 * at16], &u, 2);
            };
            put(0, 500);
            put(1, c.numCoef);
            for (int j = 0; j < 20; ++j) {
                put(2 + 2 * static_cast<std::size_t>(j), 1000 + j);
                put(3 + 2 * static_cast<std::size_t>(j), -100 - j);
            }
            GuardedBytes extra(c.extraSize, at);
            ASSERT_TRUE(extra.ok());
            std::memcpy(extra.data(), words.data(), std::min<std::size_t>(c.extraSize, words.size()));
            GuardedBytes infoMem(sizeof(ADPCM_FormatInfo), at);
            ASSERT_TRUE(infoMem.ok());
            auto *info = new (infoMem.data()) ADPCM_FormatInfo(testing_support::describe(c.tag, 2, 512));
            info->extraSize = c.extraSize;
            info->extraData = extra.data();

            // The same description with the extra data in ordinary memory.
            std::vector<unsigned char> plainExtra(extra.data(), extra.data() + c.extraSize);
            ADPCM_FormatInfo plain = *info;
            plain.extraData = plainExtra.data();
            testing_support::StateMemory expected, m;
            ASSERT_NE(ADPCM_InitDecoder(expected.mem(), &plain), nullptr);
            ASSERT_NE(ADPCM_InitDecoder(m.mem(), info), nullptr);
            EXPECT_EQ(std::memcmp(m.bytes, expected.bytes, sizeof m.bytes), 0);
            EXPECT_TRUE(extra.untouchedOutside());
        }
}
