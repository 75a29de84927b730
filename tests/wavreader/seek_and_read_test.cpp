// SPDX-License-Identifier: MIT
// Reading and seeking over the four layouts: every seek target and every
// division of the stream into requests yields the samples of one full
// decode, from memory and through the callbacks alike, in the default reader
// and in the smallest.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "reader_support.h"

using namespace reader_testing;

namespace {

struct LayoutCase {
    uint16_t tag, channels, blockAlign;
};

const LayoutCase kLayouts[] = {{0x11, 1, 256}, {0x11, 2, 512}, {0x02, 1, 256}, {0x02, 2, 512}};

enum class Input { Memory, Callbacks, CallbacksUnsized, CallbacksShortReads, Pipe };
const Input kInputs[] = {Input::Memory, Input::Callbacks, Input::CallbacksUnsized, Input::CallbacksShortReads,
                         Input::Pipe};

const char *nameOf(Input i) {
    switch (i) {
        case Input::Memory:
            return "memory";
        case Input::Callbacks:
            return "callbacks";
        case Input::CallbacksUnsized:
            return "callbacks without size";
        case Input::CallbacksShortReads:
            return "callbacks with short reads";
        case Input::Pipe:
            return "pipe";
    }
    return "";
}

// Opens `file` as `kind`; `in` must outlive the reader.
bool openAs(Reader &r, CallbackInput &in, const Bytes &file, Input kind) {
    if (kind == Input::Memory) return r.openMemory(file);
    in = CallbackInput{};
    in.bytes = file;
    in.sized = kind == Input::Callbacks || kind == Input::CallbacksShortReads;
    in.seekable = kind != Input::Pipe;
    if (kind == Input::CallbacksShortReads || kind == Input::Pipe) in.largestRead = 37;
    return r.open(in);
}

class EachLayout : public AtEachSizeWith<LayoutCase> {
protected:
    void SetUp() override {
        AtEachSizeWith::SetUp();
        const LayoutCase c = param();
        // Six whole blocks and a cut seventh.
        stream = makeStream(c.tag, c.channels, c.blockAlign, 6, c.blockAlign / 3, 100u + c.tag + c.channels);
        file = plainFile(stream);
        full = oneCallDecode(stream);
        channels = c.channels;
        total = full.size() / channels;
    }
    Stream stream;
    Bytes file;
    std::vector<int16_t> full;
    unsigned channels = 0;
    uint64_t total = 0;
};

TEST_P(EachLayout, FullReadEqualsOneCallDecode) {
    for (Input kind : kInputs) {
        SCOPED_TRACE(nameOf(kind));
        Reader r;
        CallbackInput in;
        ASSERT_TRUE(openAs(r, in, file, kind)) << ADPCM_WavErrorText(r.error());
        EXPECT_EQ(r.info().framesPerBlock, stream.perBlock);
        if (kind == Input::Memory || kind == Input::Callbacks || kind == Input::CallbacksShortReads)
            EXPECT_EQ(r.info().frames, total);
        EXPECT_EQ(r.read(SIZE_MAX), full);
        EXPECT_EQ(r.currentInfo().frames, total);
        EXPECT_EQ(ADPCM_WavLastError(r.get()), 0);
        int16_t more[4];
        EXPECT_EQ(ADPCM_WavReadFrames(r.get(), more, 1), 0u);
    }
}

TEST_P(EachLayout, RequestsOfAnySizeEqualOneFullDecode) {
    std::mt19937 rng(7);
    for (Input kind : kInputs) {
        for (const std::size_t fixed : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{0}}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", request " + std::to_string(fixed));
            Reader r;
            CallbackInput in;
            ASSERT_TRUE(openAs(r, in, file, kind));
            std::vector<int16_t> got;
            std::vector<int16_t> buf(6000 * channels);
            for (;;) {
                // 0: random sizes from 0 to 3000 frames.
                const std::size_t want = fixed != 0 ? fixed : std::uniform_int_distribution<std::size_t>(0, 3000)(rng);
                const std::size_t n = ADPCM_WavReadFrames(r.get(), buf.data(), want);
                got.insert(got.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n * channels));
                if (n < want) break;
                ASSERT_LE(got.size(), full.size());
            }
            EXPECT_EQ(got, full);
        }
    }
}

TEST_P(EachLayout, SeekTargetsGiveTheSliceOfAFullDecode) {
    const uint64_t b = stream.perBlock;
    const uint64_t targets[] = {0, 1, b - 1, b, b + 1, 3 * b - 1, 3 * b, 3 * b + 1, total - 1, total};
    constexpr uint64_t kRead = 700;  // crosses a block edge from most targets
    for (Input kind : kInputs) {
        SCOPED_TRACE(nameOf(kind));
        // One reader for all targets, in an order that goes back and forth
        // (where the input can seek), and a fresh one per target.
        Reader shared;
        CallbackInput sharedIn;
        ASSERT_TRUE(openAs(shared, sharedIn, file, kind));
        std::vector<uint64_t> order(std::begin(targets), std::end(targets));
        if (kind != Input::Pipe) std::shuffle(order.begin(), order.end(), std::mt19937(3));
        for (uint64_t target : order) {
            SCOPED_TRACE("target " + std::to_string(target));
            const std::vector<int16_t> want = slice(full, target, kRead, channels);
            if (kind == Input::Pipe && target < ADPCM_WavTellFrame(shared.get())) {
                EXPECT_EQ(ADPCM_WavSeekFrame(shared.get(), target), ADPCM_WAV_ERR_SEEK_BACKWARD);
            } else {
                ASSERT_EQ(ADPCM_WavSeekFrame(shared.get(), target), 0);
                EXPECT_EQ(ADPCM_WavTellFrame(shared.get()), target);
                EXPECT_EQ(shared.read(kRead, 333), want);
            }

            Reader fresh;
            CallbackInput freshIn;
            ASSERT_TRUE(openAs(fresh, freshIn, file, kind));
            ASSERT_EQ(ADPCM_WavSeekFrame(fresh.get(), target), 0);
            EXPECT_EQ(fresh.read(kRead), want);
        }
        // Past the end: refused, and where the input can seek the position
        // stays.
        Reader r;
        CallbackInput in;
        ASSERT_TRUE(openAs(r, in, file, kind));
        ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), b + 5), 0);
        EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), total + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
        EXPECT_EQ(ADPCM_WavLastError(r.get()), ADPCM_WAV_ERR_SEEK_PAST_END);
        EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), UINT64_MAX), ADPCM_WAV_ERR_SEEK_PAST_END);
        if (kind != Input::Pipe) {
            EXPECT_EQ(ADPCM_WavTellFrame(r.get()), b + 5);
            EXPECT_EQ(r.read(kRead), slice(full, b + 5, kRead, channels));
        }
        // The error describes the call that fell short: a read that stops at
        // the end after the refused seek is no error, and a seek that works
        // is none either.
        r.read(SIZE_MAX);
        EXPECT_EQ(ADPCM_WavTellFrame(r.get()), total);
        EXPECT_EQ(ADPCM_WavLastError(r.get()), 0);
        EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), total + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
        int16_t none[4];
        EXPECT_EQ(ADPCM_WavReadFrames(r.get(), none, 1), 0u);
        EXPECT_EQ(ADPCM_WavLastError(r.get()), 0);
        if (kind != Input::Pipe) {
            EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), total + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
            EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), 0), 0);
            EXPECT_EQ(ADPCM_WavLastError(r.get()), 0);
        }
    }
}

TEST_P(EachLayout, SeekingCostsNoDecodingFromTheStart) {
    // The input moves to the block: a seek to the last block of a long
    // stream reads that block, not the data before it.
    const LayoutCase c = param();
    const Stream big = makeStream(c.tag, c.channels, c.blockAlign, 2000, 0, 5);
    const std::vector<int16_t> bigFull = oneCallDecode(big);
    const uint64_t bigTotal = bigFull.size() / channels;
    Reader r;
    CallbackInput in;
    in.bytes = plainFile(big);
    ASSERT_TRUE(r.open(in));
    ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), bigTotal - 2), 0);
    EXPECT_EQ(r.read(10), slice(bigFull, bigTotal - 2, 2, channels));
    EXPECT_LT(in.bytesRead, in.bytes.size() / 4);
    EXPECT_GE(in.seeks, 1u);
}

TEST_P(EachLayout, InputThatCannotSeekGoesForwardOnly) {
    Reader r;
    CallbackInput in;
    ASSERT_TRUE(openAs(r, in, file, Input::Pipe));
    const uint64_t b = stream.perBlock;
    EXPECT_EQ(r.read(10), slice(full, 0, 10, channels));
    ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), 4 * b + 3), 0);  // reads and drops
    EXPECT_EQ(r.read(5), slice(full, 4 * b + 3, 5, channels));
    EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), 2 * b), ADPCM_WAV_ERR_SEEK_BACKWARD);
    EXPECT_STREQ(ADPCM_WavErrorText(ADPCM_WAV_ERR_SEEK_BACKWARD), "the input cannot seek backward");
    EXPECT_EQ(ADPCM_WavTellFrame(r.get()), 4 * b + 8);
    EXPECT_EQ(r.read(5), slice(full, 4 * b + 8, 5, channels));
    // Forward within the block the decoder is in, and to the very end.
    ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), 4 * b + 40), 0);
    EXPECT_EQ(r.read(3), slice(full, 4 * b + 40, 3, channels));
    ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), total), 0);
    EXPECT_TRUE(r.read(3).empty());
    EXPECT_EQ(r.currentInfo().frames, total);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EachLayout,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kReaderSizes)),
                         [](const ::testing::TestParamInfo<std::tuple<LayoutCase, ReaderSize>> &i) {
                             const LayoutCase &l = std::get<0>(i.param);
                             return std::string(l.tag == 0x11 ? "Ima" : "Ms") + (l.channels == 1 ? "Mono" : "Stereo") +
                                    "_" + sizeName(std::get<1>(i.param));
                         });

}  // namespace

namespace {

class Readers : public AtEachSize {};

// A stream of unknown length (streaming data size, no input size) in the
// smallest blocks, where a block takes more bytes than it has frames: a seek
// far beyond the data, to a frame whose block starts 2^64 bytes or more into
// the data, is past the end and moves nothing, whether the input can seek or
// not.
TEST_P(Readers, ASeekFarBeyondDataOfUnknownLengthIsPastTheEnd) {
    const LayoutCase layouts[] = {{0x11, 1, 5}, {0x11, 2, 16}, {0x02, 1, 8}, {0x02, 2, 15}};
    for (const LayoutCase &c : layouts) {
        const Stream s = makeStream(c.tag, c.channels, c.blockAlign, 40, 0, 7);
        const Bytes file = tool_testing::riffWave({tool_testing::fmtChunk(s.fmt), {"data", s.data, 0u}});
        const std::vector<int16_t> full = oneCallDecode(s);
        // The first frame of the block whose offset wraps to the data's 4th byte or so.
        const uint64_t wrapping = (UINT64_MAX / c.blockAlign + 1) * s.perBlock;
        for (Input kind : {Input::CallbacksUnsized, Input::Pipe}) {
            for (uint64_t target : {wrapping, wrapping + 1, uint64_t{1} << 63, uint64_t{UINT64_MAX}}) {
                SCOPED_TRACE(std::to_string(c.tag) + "/" + std::to_string(c.channels) + ", " + nameOf(kind) +
                             ", target " + std::to_string(target));
                Reader r;
                CallbackInput in;
                ASSERT_TRUE(openAs(r, in, file, kind));
                EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), target), ADPCM_WAV_ERR_SEEK_PAST_END);
                EXPECT_EQ(ADPCM_WavTellFrame(r.get()), 0u);
                EXPECT_EQ(r.read(SIZE_MAX), full);
            }
        }
    }
}

TEST_P(Readers, OnManyThreadsAtOnceShareNothing) {
    // Each thread its own reader over the same file in memory, reading and
    // seeking at random: the samples are those of one full decode.
    const Stream s = makeStream(0x11, 2, 512, 40, 0, 21);
    const Bytes file = plainFile(s);
    const std::vector<int16_t> full = oneCallDecode(s);
    const uint64_t total = full.size() / 2;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            Reader r;
            if (!r.openMemory(file)) {
                ++mismatches;
                return;
            }
            std::mt19937 rng(t);
            for (int step = 0; step < 200; ++step) {
                const uint64_t at = rng() % total;
                if (ADPCM_WavSeekFrame(r.get(), at) != 0) ++mismatches;
                const std::size_t n = 1 + rng() % 2000;
                if (r.read(n, 1 + rng() % 700) != slice(full, at, n, 2)) ++mismatches;
            }
        });
    }
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

ADPCMDEC_AT_EACH_READER_SIZE(Readers);

}  // namespace
