// SPDX-License-Identifier: MIT
// The chunked decoder that both bindings decode raw block streams with: any
// division of a stream into chunks gives the samples of one decode call, no
// chunk writes more than outSamplesFor promises, what is held over is what
// one call leaves, and a flush starts afresh at a block.
#include "hosting/chunked_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "reader_support.h"

namespace {

using adpcmdec_hosting::ChunkedDecoder;
using reader_testing::formatInfo;
using reader_testing::oneCallDecode;
using tool_testing::Bytes;
using tool_testing::makeStream;
using tool_testing::Stream;

struct Layout {
    const char *name;
    uint16_t tag, channels, blockAlign;
};
// Each layout with a block size that is not a power of two, so that chunk
// sizes fall across headers and units everywhere.
const Layout kLayouts[] = {
    {"MsMono", ADPCM_FORMAT_MSADPCM, 1, 263},
    {"MsStereo", ADPCM_FORMAT_MSADPCM, 2, 270},
    {"ImaMono", ADPCM_FORMAT_DVIADPCM, 1, 261},
    {"ImaStereo", ADPCM_FORMAT_DVIADPCM, 2, 264},
};

// Feeds `data` in chunks whose sizes `next` picks; every chunk's output
// goes to a buffer of exactly outSamplesFor samples with guards after it.
std::vector<int16_t> feed(ChunkedDecoder &d, const Bytes &data, const std::function<size_t()> &next) {
    constexpr int16_t kGuard = 0x5A5A;
    std::vector<int16_t> all;
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min(next(), data.size() - at);
        const size_t room = d.outSamplesFor(n);
        std::vector<int16_t> out(room + 8, kGuard);
        const size_t got = d.decode(data.data() + at, n, out.data());
        EXPECT_LE(got, room);
        EXPECT_TRUE(std::all_of(out.end() - 8, out.end(), [](int16_t v) { return v == kGuard; }))
            << "a chunk of " << n << " bytes wrote past its room";
        all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
        EXPECT_LT(d.held(), ChunkedDecoder::kHeldRoom);
        at += n;
    }
    return all;
}

class ChunkedDecoderLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(ChunkedDecoderLayouts, AnyChunkingGivesOneCallsSamples) {
    const Layout &l = GetParam();
    // Whole blocks and a last block cut inside its data.
    const Stream s = makeStream(l.tag, l.channels, l.blockAlign, 9, l.blockAlign / 2 + 3, 7u + l.blockAlign);
    const std::vector<int16_t> whole = oneCallDecode(s);
    std::mt19937 rng(l.blockAlign);
    size_t step = 0;
    const std::pair<std::string, std::function<size_t()>> chunkings[] = {
        {"one chunk", [] { return SIZE_MAX; }},
        {"single bytes", [] { return size_t{1}; }},
        {"1 to 31 bytes in turn", [&step] { return step++ % 31 + 1; }},
        {"random, up to three blocks", [&] { return size_t{rng() % (3u * l.blockAlign)}; }},
    };
    for (const auto &[name, next] : chunkings) {
        std::vector<uint16_t> words;
        ChunkedDecoder d;
        ASSERT_TRUE(d.init(formatInfo(s.fmt, words)));
        EXPECT_EQ(feed(d, s.data, next), whole) << name;
        // The cut last block leaves what one call leaves: its bytes after
        // the last whole unit.
        const adpcmdec_vorn::BlockFraming &f = *adpcmdec_vorn::framingOf(l.tag, l.channels);
        EXPECT_EQ(d.held(), (s.data.size() % l.blockAlign - f.headerBytes) % f.unitBytes) << name;
    }
}

TEST_P(ChunkedDecoderLayouts, FlushDropsACutHeaderAndStartsAtABlock) {
    const Layout &l = GetParam();
    const Stream s = makeStream(l.tag, l.channels, l.blockAlign, 4, 0, 99u + l.blockAlign);
    std::vector<uint16_t> words;
    ChunkedDecoder d;
    ASSERT_TRUE(d.init(formatInfo(s.fmt, words)));
    std::vector<int16_t> out(d.outSamplesFor(s.data.size()));
    // A few bytes of a header, then a seek to the third block.
    EXPECT_EQ(d.decode(s.data.data(), 3, out.data()), 0u);
    EXPECT_EQ(d.held(), 3u);
    d.flush();
    EXPECT_EQ(d.held(), 0u);
    const Bytes fromThird(s.data.begin() + 2 * l.blockAlign, s.data.end());
    const size_t got = d.decode(fromThird.data(), fromThird.size(), out.data());
    out.resize(got);
    EXPECT_EQ(out, oneCallDecode(s.fmt, fromThird));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChunkedDecoderLayouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout> &i) { return std::string(i.param.name); });

TEST(ChunkedDecoder, ARefusedDescriptionDecodesNothing) {
    Stream s = makeStream(ADPCM_FORMAT_DVIADPCM, 1, 256, 1, 0, 1);
    s.fmt.channels = 3;
    std::vector<uint16_t> words;
    ChunkedDecoder d;
    EXPECT_FALSE(d.init(formatInfo(s.fmt, words)));
    int16_t out[2 * 256 + 2 * ChunkedDecoder::kHeldRoom];
    EXPECT_EQ(d.decode(s.data.data(), s.data.size(), out), 0u);
    EXPECT_EQ(d.held(), 0u);
}

}  // namespace
