// SPDX-License-Identifier: MIT
// The state is plain bytes: copied with memcpy between calls, to memory at
// another address, it decodes on exactly as the original would, even after
// the original memory is wiped. It holds no pointer into itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "robustness_support.h"

using namespace robustness;

namespace {

class StateCopy : public ::testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(StateCopy, ACopyDecodesOnAsTheOriginal) {
    const Layout &l = GetParam();
    for (uint16_t align : {l.shortBlock, l.longBlock}) {
        const std::vector<uint16_t> extra{1012, 9, 256, 0,      512, 0xFF00, 0,   0,      192,    64,
                                          240,  0, 460, 0xFF30, 392, 0xFF18, 300, 0xFF9C, 0xFFFB, 7};
        const ADPCM_FormatInfo info = testing_support::describe(l.tag, l.channels, align, &extra);
        const auto stream = testing_support::randomBytes(3u * align + 11, align + l.tag);
        Reference ref;
        decodeReference(info, stream, ref);
        // Every cut up to well into the second block, then a stride.
        for (std::size_t cut = 0; cut <= stream.size(); cut += cut < 2u * align ? 1 : 17) {
            SCOPED_TRACE(testing::Message() << "align " << align << " cut " << cut);
            testing_support::StateMemory original;
            ADPCM_DecState *a = ADPCM_InitDecoder(original.mem(), &info);
            ASSERT_NE(a, nullptr);
            const std::vector<uint8_t> head(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
            const testing_support::CallResult first =
                testing_support::decodeOnce(a, head, static_cast<uint32_t>(4 * cut));
            const std::vector<uint8_t> rest(stream.begin() + static_cast<std::ptrdiff_t>(first.used), stream.end());

            // The copy lives at another address, and in the middle of a
            // larger buffer rather than at its start.
            testing_support::StateMemory elsewhere[2];
            auto *b = reinterpret_cast<ADPCM_DecState *>(elsewhere[1].bytes);
            std::memcpy(b, a, testing_support::kStateBytes);

            const testing_support::CallResult fromOriginal =
                testing_support::decodeOnce(a, rest, static_cast<uint32_t>(4 * rest.size()));
            std::memset(original.bytes, 0xFF, sizeof original.bytes);
            const testing_support::CallResult fromCopy =
                testing_support::decodeOnce(b, rest, static_cast<uint32_t>(4 * rest.size()));

            ASSERT_EQ(fromCopy.samples, fromOriginal.samples);
            ASSERT_EQ(fromCopy.used, fromOriginal.used);
            std::vector<int16_t> whole = first.samples;
            whole.insert(whole.end(), fromCopy.samples.begin(), fromCopy.samples.end());
            ASSERT_EQ(whole, ref.samples);
            EXPECT_TRUE(sameDecoderState(*b, *ref.memory.state()));
            EXPECT_TRUE(elsewhere[1].tailUntouched());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, StateCopy, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout> &p) { return std::string(p.param.name); });
