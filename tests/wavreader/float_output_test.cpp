// SPDX-License-Identifier: MIT
// Float output: ADPCM_WavReadFramesF32 gives each sample / 32768 from the
// same position as ADPCM_WavReadFrames, with the same counts and errors, and
// any mix of the two reads on one reader gives one full decode.
#include <gtest/gtest.h>

#include <random>

#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

class FloatOutput : public AtEachSize {};

struct LayoutCase {
    uint16_t tag, channels, blockAlign;
};

TEST_P(FloatOutput, AnyMixOfReadsGivesOneFullDecode) {
    const LayoutCase layouts[] = {{0x11, 1, 256}, {0x11, 2, 2048}, {0x02, 1, 512}, {0x02, 2, 15}};
    for (const LayoutCase &l : layouts) {
        const Stream s = makeStream(l.tag, l.channels, l.blockAlign, 30, l.blockAlign / 2, 11);
        const std::vector<int16_t> full = oneCallDecode(s);
        const uint64_t total = full.size() / l.channels;
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(std::to_string(l.tag) + "/" + std::to_string(l.channels) + (pipe ? " pipe" : " memory"));
            Reader r;
            CallbackInput in;
            in.bytes = plainFile(s);
            in.seekable = in.sized = !pipe;
            ASSERT_TRUE(pipe ? r.open(in) : r.openMemory(in.bytes));
            // Reads of both kinds at random, each checked where it starts, and
            // (where the input can seek) seeks between them; then the whole
            // stream once more in mixed reads from the start.
            std::mt19937 rng(l.blockAlign);
            std::vector<int16_t> pcm(5000 * l.channels);
            std::vector<float> pcmF(5000 * l.channels + 1);
            for (int pass = 0; pass < 2; ++pass) {
                const bool seeking = pass == 0 && !pipe;
                if (pass == 1 && pipe) break;
                if (pass == 1) ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), 0), 0);
                std::vector<float> got;
                for (uint64_t at = ADPCM_WavTellFrame(r.get()); at < total;) {
                    const std::size_t want = rng() % 2 == 0 ? 1 + rng() % 20 : rng() % 5000;
                    const std::size_t before = got.size();
                    std::size_t n;
                    if (rng() % 2 == 0) {
                        pcmF[want * l.channels] = 7.0f;
                        n = ADPCM_WavReadFramesF32(r.get(), pcmF.data(), want);
                        ASSERT_EQ(pcmF[want * l.channels], 7.0f) << "wrote past the request";
                        got.insert(got.end(), pcmF.begin(), pcmF.begin() + static_cast<std::ptrdiff_t>(n * l.channels));
                    } else {
                        n = ADPCM_WavReadFrames(r.get(), pcm.data(), want);
                        for (std::size_t i = 0; i < n * l.channels; ++i) got.push_back(pcm[i] / 32768.0f);
                    }
                    ASSERT_EQ(n, std::min<uint64_t>(want, total - at));
                    for (std::size_t i = 0; i < n * l.channels; ++i)
                        ASSERT_EQ(got[before + i], full[at * l.channels + i] / 32768.0f) << at;
                    at += n;
                    ASSERT_EQ(ADPCM_WavTellFrame(r.get()), at);
                    if (seeking && rng() % 5 == 0) {
                        at = rng() % total;
                        ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), at), 0);
                    }
                }
                if (!seeking) ASSERT_EQ(got.size(), full.size());
            }
            EXPECT_EQ(ADPCM_WavReadFramesF32(r.get(), pcmF.data(), 10), 0u);
            EXPECT_EQ(ADPCM_WavLastError(r.get()), ADPCM_WAV_OK);
        }
    }
}

TEST_P(FloatOutput, TheScaleAndTheErrors) {
    // A Microsoft ADPCM block whose header samples are the two extremes.
    Stream s = makeStream(2, 1, 256, 1, 0, 1);
    const uint8_t header[7] = {0,    16,   0,  // predictor 0, delta 16
                               0xFF, 0x7F,     // the later sample, 32767
                               0x00, 0x80};    // the earlier one, -32768, which comes out first
    std::copy(header, header + 7, s.data.begin());
    Reader r;
    ASSERT_TRUE(r.openMemory(plainFile(s)));
    float two[2];
    ASSERT_EQ(ADPCM_WavReadFramesF32(r.get(), two, 2), 2u);
    EXPECT_EQ(two[0], -1.0f);
    EXPECT_EQ(two[1], 32767.0f / 32768.0f);
    // The same refusals as the 16-bit read.
    EXPECT_EQ(ADPCM_WavReadFramesF32(r.get(), nullptr, 4), 0u);
    EXPECT_EQ(ADPCM_WavLastError(r.get()), ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavReadFramesF32(r.get(), nullptr, 0), 0u);
    EXPECT_EQ(ADPCM_WavLastError(r.get()), ADPCM_WAV_OK);
    EXPECT_EQ(ADPCM_WavReadFramesF32(nullptr, two, 1), 0u);
    EXPECT_EQ(ADPCM_WavTellFrame(r.get()), 2u);
    // A read that stops at the end after a refused seek is no error.
    EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), 100000), ADPCM_WAV_ERR_SEEK_PAST_END);
    std::vector<float> rest(600);
    EXPECT_EQ(ADPCM_WavReadFramesF32(r.get(), rest.data(), 600), s.perBlock - 2);
    EXPECT_EQ(ADPCM_WavLastError(r.get()), ADPCM_WAV_OK);
    // A read error mid-stream is reported as for 16-bit reads.
    const Stream big = makeStream(0x11, 2, 512, 20, 0, 2);
    CallbackInput failing;
    failing.bytes = plainFile(big);
    failing.largestRead = 300;
    failing.failReadsFrom = 3000;
    Reader broken;
    ASSERT_TRUE(broken.open(failing));
    std::vector<float> all(big.data.size() * 2);
    EXPECT_LT(ADPCM_WavReadFramesF32(broken.get(), all.data(), big.data.size()), 20u * big.perBlock);
    EXPECT_EQ(ADPCM_WavLastError(broken.get()), ADPCM_WAV_ERR_READ);
}

ADPCMDEC_AT_EACH_READER_SIZE(FloatOutput);

}  // namespace
