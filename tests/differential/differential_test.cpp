// SPDX-License-Identifier: MIT
// The decoding routines against the reference walker, on every back-end the
// machine has: for every layout,
// block sizes from malformed to large, random streams and many ways of
// dividing them into calls and output rooms, every call must give the same
// consumption, samples, block position and channel records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/back_end_testing.h"
#include "reference_walker.h"
#include "test_support.h"

using namespace testing_support;

namespace {

struct LayoutCase {
    const char *name;
    uint32_t tag;
    uint16_t channels;
};

const LayoutCase kLayouts[] = {
    {"ms_mono", ADPCM_FORMAT_MSADPCM, 1},
    {"ms_stereo", ADPCM_FORMAT_MSADPCM, 2},
    {"ima_mono", ADPCM_FORMAT_DVIADPCM, 1},
    {"ima_stereo", ADPCM_FORMAT_DVIADPCM, 2},
};

// Malformed (shorter than a header and a unit, or not on the unit grid),
// the smallest well-formed ones, and the sizes encoders write.
const uint16_t kBlockAligns[] = {1,  4,  7,  8,   9,   12,  14,  15,   16,   17,   24,
                                 36, 37, 64, 100, 256, 257, 512, 1024, 2048, 4096, 4104};

// Extra data with custom pairs for predictors 7..10, so that random headers
// select built-in, custom and unfilled pairs: pair 9 makes the prediction
// sum wrap at 32 bits, pair 10 comes as close to that as a sum that cannot
// wrap with the code's step added (|coef1| + |coef2| = 61439).
const std::vector<uint16_t> kMsExtra = {500, 11,     256,    0, 512,    0xFF00, 0,      0,
                                        192, 64,     240,    0, 460,    0xFF30, 392,    0xFF18,
                                        300, 0xFF9C, 0xFFFB, 7, 0x8000, 0x8000, 0x7800, 0x8801};

// Random bytes, with the block headers' predictor bytes mostly small so that
// the built-in and custom pairs dominate, as in real streams.
std::vector<uint8_t> randomStream(const LayoutCase &l, uint16_t blockAlign, std::size_t size, uint32_t seed) {
    std::vector<uint8_t> s = randomBytes(size, seed);
    if (l.tag == ADPCM_FORMAT_MSADPCM) {
        std::mt19937 rng(seed);
        for (std::size_t b = 0; b + l.channels <= size; b += blockAlign)
            for (unsigned ch = 0; ch < l.channels; ++ch)
                if (rng() % 8 != 0) s[b + ch] = static_cast<uint8_t>(rng() % 11);
    }
    return s;
}

struct Decoders {
    StateMemory fast, reference;
    Decoders(const LayoutCase &l, uint16_t blockAlign, const char *backEnd) {
        std::vector<uint16_t> extra = kMsExtra;
        const ADPCM_FormatInfo info =
            describe(l.tag, l.channels, blockAlign, l.tag == ADPCM_FORMAT_MSADPCM ? &extra : nullptr);
        EXPECT_NE(ADPCM_InitDecoder(fast.mem(), &info), nullptr);
        EXPECT_NE(ADPCM_InitDecoder(reference.mem(), &info), nullptr);
        EXPECT_TRUE(adpcmdec_back_ends::forceBackEnd(*fast.state(), backEnd)) << backEnd;
    }
};

// The observable state after a call: everything but the staging slots.
bool sameState(const ADPCM_DecState &a, const ADPCM_DecState &b) {
    return a.usedBytes == b.usedBytes && a.outSamples == b.outSamples && a.blockPos == b.blockPos &&
           a.pending == b.pending && std::memcmp(a.dvi, b.dvi, sizeof a.dvi) == 0 &&
           std::memcmp(a.ms, b.ms, sizeof a.ms) == 0;
}

void expectSameState(const ADPCM_DecState &a, const ADPCM_DecState &b) {
    EXPECT_EQ(a.usedBytes, b.usedBytes);
    EXPECT_EQ(a.outSamples, b.outSamples);
    EXPECT_EQ(a.blockPos, b.blockPos);
    EXPECT_EQ(a.pending, b.pending);
    EXPECT_EQ(std::memcmp(a.dvi, b.dvi, sizeof a.dvi), 0) << "dvi channel records";
    EXPECT_EQ(std::memcmp(a.ms, b.ms, sizeof a.ms), 0) << "ms channel records";
}

// Feeds `stream` to both decoders; `piece` and `room` choose each call's new
// bytes and output room in bytes. Stops at the first difference.
template <class PieceFn, class RoomFn>
void feedBoth(Decoders &d, const std::vector<uint8_t> &stream, PieceFn piece, RoomFn room) {
    std::size_t consumed = 0, offeredEnd = 0;
    std::vector<int16_t> outFast, outRef;
    for (int call = 0; consumed < stream.size(); ++call) {
        offeredEnd = std::min(stream.size(), std::max(offeredEnd, consumed) + piece());
        const auto offered = static_cast<uint32_t>(offeredEnd - consumed);
        uint32_t roomBytes = room(offered);
        outFast.assign(roomBytes / 2 + 8, 0x1234);
        outRef.assign(roomBytes / 2 + 8, 0x1234);
        uint32_t sizeFast = roomBytes, sizeRef = roomBytes;
        const uint32_t usedFast =
            ADPCM_Decode(d.fast.state(), stream.data() + consumed, offered, outFast.data(), &sizeFast);
        const uint32_t usedRef = differential::referenceDecode(d.reference.state(), stream.data() + consumed, offered,
                                                               outRef.data(), &sizeRef);
        // Where the call stands, formatted only for a failure: a trace
        // formatted on every call would take most of the test's time.
        auto where = [&] {
            return testing::Message() << "call " << call << " at byte " << consumed << ", offered " << offered
                                      << ", room " << roomBytes;
        };
        ASSERT_EQ(usedFast, usedRef) << where();
        ASSERT_EQ(sizeFast, sizeRef) << where();
        ASSERT_EQ(outFast, outRef) << where();  // the samples and the untouched slots after them
        if (!sameState(*d.fast.state(), *d.reference.state())) {
            SCOPED_TRACE(where());
            expectSameState(*d.fast.state(), *d.reference.state());
            return;
        }
        consumed += usedFast;
        if (offeredEnd == stream.size() && usedFast == 0) break;
    }
}

// Every layout on every back-end this machine has: set-up's choice and each
// narrower one, forced after set-up.
struct DifferentialCase {
    LayoutCase layout;
    const char *backEnd;
};

// "ms_mono_on_sse4_1": the back-end's name in the characters a test name may have.
std::string caseName(const DifferentialCase &c) {
    std::string name = std::string(c.layout.name) + "_on_" + c.backEnd;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

void PrintTo(const DifferentialCase &c, std::ostream *os) { *os << caseName(c); }

std::vector<DifferentialCase> allCases() {
    std::vector<DifferentialCase> cases;
    for (const char *backEnd : adpcmdec_back_ends::runnableBackEnds())
        for (const LayoutCase &l : kLayouts) cases.push_back({l, backEnd});
    return cases;
}

class Differential : public testing::TestWithParam<DifferentialCase> {};

TEST_P(Differential, OneCallAndFixedPiecesMatchTheReference) {
    const LayoutCase &l = GetParam().layout;
    const char *backEnd = GetParam().backEnd;
    for (const uint16_t align : kBlockAligns) {
        const std::size_t size = std::max<std::size_t>(20u * align, 3000);
        const std::vector<uint8_t> stream = randomStream(l, align, size, align * 7u + l.channels);
        for (const std::size_t piece :
             {size, std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{align} * 3 + 1}) {
            SCOPED_TRACE(testing::Message() << "blockAlign " << align << ", pieces of " << piece);
            Decoders d(l, align, backEnd);
            feedBoth(
                d, stream, [&] { return piece; }, [](uint32_t offered) { return 4 * offered; });
            if (HasFailure()) return;
        }
    }
}

TEST_P(Differential, RandomPiecesAndRoomsMatchTheReference) {
    const LayoutCase &l = GetParam().layout;
    const char *backEnd = GetParam().backEnd;
    std::mt19937 rng(99);
    for (const uint16_t align : kBlockAligns) {
        for (int round = 0; round < 4; ++round) {
            const std::size_t size = 12u * align + rng() % 5000;
            const std::vector<uint8_t> stream = randomStream(l, align, size, static_cast<uint32_t>(rng()));
            SCOPED_TRACE(testing::Message() << "blockAlign " << align << ", round " << round);
            Decoders d(l, align, backEnd);
            const uint32_t maxPiece = 1u + static_cast<uint32_t>(rng() % (8u * align + 64));
            feedBoth(
                d, stream, [&] { return 1 + rng() % maxPiece; },
                [&](uint32_t offered) {
                    // Mostly enough room; sometimes a cut that ends the call early.
                    return rng() % 3 == 0 ? static_cast<uint32_t>(rng() % (4 * offered + 64)) : 4 * offered;
                });
            if (HasFailure()) return;
        }
    }
}

// Calls of whole blocks in every shape the dispatch point tells apart, for
// the widest lane groups of the table: a few channel-blocks, one short of a
// group, a group, one more, and several groups with a rest, each followed by
// part of a block. With the block sizes above, the lanes' words end on
// every remainder of the kernels' passes.
TEST_P(Differential, CallsOfEveryLaneGroupShapeMatchTheReference) {
    const LayoutCase &l = GetParam().layout;
    const char *backEnd = GetParam().backEnd;
    const uint32_t group = adpcmdec_vorn::kWidestLaneGroup / l.channels;
    for (const uint16_t align : kBlockAligns) {
        for (const uint32_t blocks : {1u, 2u, 3u, 5u, 9u, group - 1, group, group + 1, 2 * group + 5}) {
            const std::size_t size = std::size_t{blocks} * align + align / 2 + 1;
            const std::vector<uint8_t> stream = randomStream(l, align, size, blocks * 131u + align);
            SCOPED_TRACE(testing::Message() << "blockAlign " << align << ", " << blocks << " blocks");
            Decoders d(l, align, backEnd);
            feedBoth(
                d, stream, [&] { return size; }, [](uint32_t offered) { return 4 * offered; });
            if (HasFailure()) return;
        }
    }
}

// A flush and a block position that the walker never writes (off the unit
// grid, past blockAlign): both walkers must still agree.
TEST_P(Differential, FlushesAndForeignBlockPositionsMatchTheReference) {
    const LayoutCase &l = GetParam().layout;
    const char *backEnd = GetParam().backEnd;
    for (const uint16_t align : {uint16_t{256}, uint16_t{512}, uint16_t{15}}) {
        const std::vector<uint8_t> stream = randomStream(l, align, 40000, align);
        for (const uint16_t pos : {uint16_t{0}, uint16_t{3}, uint16_t{300}, uint16_t{65533}, uint16_t{65535}}) {
            SCOPED_TRACE(testing::Message() << "blockAlign " << align << ", blockPos " << pos);
            Decoders d(l, align, backEnd);
            d.fast.state()->blockPos = pos;
            d.reference.state()->blockPos = pos;
            std::mt19937 rng(pos);
            feedBoth(
                d, stream,
                [&] {
                    if (rng() % 5 == 0) {
                        ADPCM_FlushDecoder(d.fast.state());
                        ADPCM_FlushDecoder(d.reference.state());
                    }
                    return 1 + rng() % 3000;
                },
                [](uint32_t offered) { return 4 * offered; });
            if (HasFailure()) return;
        }
    }
}

// Every count of whole blocks a call can hold, up to two of the widest lane
// groups and a rest: each count takes its own path at the dispatch point
// (in order, a part group of some row, whole groups and a rest on narrower
// rows), and each must give the reference's samples and state. Calls start
// inside a block too, so that the whole blocks follow the rest of one.
TEST_P(Differential, EveryCountOfWholeBlocksMatchesTheReference) {
    const LayoutCase &l = GetParam().layout;
    const char *backEnd = GetParam().backEnd;
    const uint32_t most = 2 * adpcmdec_vorn::kWidestLaneGroup + 1;
    for (const uint16_t align : {uint16_t{64}, uint16_t{520}}) {
        const std::vector<uint8_t> stream = randomStream(l, align, std::size_t{most} * (most + 1) * align, align);
        for (const std::size_t lead : {std::size_t{0}, std::size_t{align} / 2 + 8}) {
            SCOPED_TRACE(testing::Message() << "blockAlign " << align << ", first call of " << lead << " bytes");
            Decoders d(l, align, backEnd);
            uint32_t count = 1;
            bool first = lead != 0;
            feedBoth(
                d, stream,
                [&]() -> std::size_t {
                    if (first) {
                        first = false;
                        return lead;
                    }
                    const std::size_t n = std::size_t{count} * align + (lead != 0 ? align - lead : 0);
                    count = count % most + 1;
                    return n;
                },
                [](uint32_t offered) { return 4 * offered; });
            if (HasFailure()) return;
        }
    }
}

// Decoding in place: the input at the tail of the output buffer (at
// out + 3 n bytes for n input bytes, room 4 n). The samples overwrite only
// consumed input, so every back-end must give the samples and state of
// separate buffers, also where lane groups write ahead of the blocks they
// read (many blocks, a few, and pieces that end inside blocks).
TEST_P(Differential, InPlaceDecodingMatchesSeparateBuffers) {
    const LayoutCase &l = GetParam().layout;
    const char *backEnd = GetParam().backEnd;
    for (const uint16_t align : {uint16_t{36}, uint16_t{256}, uint16_t{512}, uint16_t{2048}, uint16_t{4104}}) {
        for (const std::size_t blocks : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8},
                                         std::size_t{17}, std::size_t{40}, std::size_t{70}}) {
            for (const std::size_t extra : {std::size_t{0}, std::size_t{align} / 2 + 1}) {
                const std::size_t n = blocks * align + extra;
                const std::vector<uint8_t> stream = randomStream(l, align, n, static_cast<uint32_t>(n + align));
                SCOPED_TRACE(testing::Message() << "blockAlign " << align << ", " << n << " bytes");
                Decoders d(l, align, backEnd);
                std::vector<int16_t> buffer(2 * n + 1);
                auto *bytes = reinterpret_cast<uint8_t *>(buffer.data());
                std::memcpy(bytes + 3 * n, stream.data(), n);
                uint32_t sizeInPlace = static_cast<uint32_t>(4 * n);
                const uint32_t usedInPlace =
                    ADPCM_Decode(d.fast.state(), bytes + 3 * n, static_cast<uint32_t>(n), buffer.data(), &sizeInPlace);
                std::vector<int16_t> separate(2 * n + 1);
                uint32_t sizeRef = static_cast<uint32_t>(4 * n);
                const uint32_t usedRef = differential::referenceDecode(
                    d.reference.state(), stream.data(), static_cast<uint32_t>(n), separate.data(), &sizeRef);
                ASSERT_EQ(usedInPlace, usedRef);
                ASSERT_EQ(sizeInPlace, sizeRef);
                ASSERT_TRUE(std::equal(separate.begin(), separate.begin() + static_cast<std::ptrdiff_t>(sizeRef / 2),
                                       buffer.begin()));
                expectSameState(*d.fast.state(), *d.reference.state());
                if (HasFailure()) return;
            }
        }
    }
}

// The rows that this build compiles but this processor cannot run (AVX-512
// on a processor without it or where the operating system does not save its
// registers, NEON on a 32-bit ARM processor without it) are not compared
// above: each is named, and the test reported as skipped.
TEST(DifferentialBackEnds, RowsThisProcessorCannotRunAreSkipped) {
    bool skipped = false;
    for (const adpcmdec_vorn::BackEndRow &row : adpcmdec_vorn::kBackEnds) {
        if (!row.built) continue;
        bool runnable = false;
        for (const char *name : adpcmdec_back_ends::runnableBackEnds())
            runnable = runnable || row.name == std::string(name);
        if (runnable) continue;
        std::printf("[ SKIPPED  ] back-end %s: this processor cannot run it\n", row.name);
        skipped = true;
    }
    if (skipped) GTEST_SKIP() << "back-ends this processor cannot run were not compared (listed above)";
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, Differential, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<DifferentialCase> &p) { return caseName(p.param); });

}  // namespace
