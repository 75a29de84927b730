// SPDX-License-Identifier: MIT
// Xbox ADPCM (format tag 0x69): the IMA ADPCM bitstream in blocks of 36
// bytes per channel, whose fmt chunk declares 64 codes per block. The reader
// gives what the decoder gives for the same bytes as IMA ADPCM, and refuses
// any other layout under that tag. Files built by hand (no encoder writes
// the format); ffmpeg decodes them in real_encoders_test.cpp.
#include <gtest/gtest.h>

#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

class XboxAdpcm : public AtEachSize {};

// `blocks` blocks of random IMA ADPCM and a cut one of `tail` bytes, labelled
// as Xbox ADPCM with `declared` in the extra data.
Stream xboxStream(uint16_t channels, std::size_t blocks, std::size_t tail, uint16_t declared = 64) {
    Stream s = makeStream(0x11, channels, static_cast<uint16_t>(36 * channels), blocks, tail, 40u + channels);
    s.fmt.tag = 0x69;
    s.fmt.extra = imaExtra(declared);
    return s;
}

std::vector<int16_t> asImaAdpcm(const Stream &s) {
    FmtFields ima = s.fmt;
    ima.tag = 0x11;
    return oneCallDecode(ima, s.data);
}

TEST_P(XboxAdpcm, ReadAsImaAdpcmInBlocksOf36BytesPerChannel) {
    EXPECT_STREQ(ADPCM_WavFormatName(0x69), "Xbox ADPCM");
    for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        const Stream s = xboxStream(channels, 200, 20);
        const std::vector<int16_t> full = asImaAdpcm(s);
        const uint64_t total = full.size() / channels;
        ASSERT_EQ(total, 200u * 65 + (channels == 1 ? 33 : 9));  // a cut block of 20 bytes
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + (pipe ? " channel(s), pipe" : " channel(s), memory"));
            Reader r;
            CallbackInput in;
            in.bytes = plainFile(s);
            in.seekable = in.sized = !pipe;
            ASSERT_TRUE(pipe ? r.open(in) : r.openMemory(in.bytes)) << ADPCM_WavErrorText(r.error());
            const ADPCM_WavInfo &info = r.info();
            EXPECT_EQ(info.formatTag, 0x69u);
            EXPECT_EQ(info.blockAlign, 36u * channels);
            EXPECT_EQ(info.framesPerBlock, 65u);
            EXPECT_EQ(info.declaredFramesPerBlock, 64u);
            EXPECT_EQ(info.warnings, ADPCM_WAV_WARN_PARTIAL_BLOCK) << "64 codes a block is not a frame count to doubt";
            const uint64_t at = 77 * 65 + 30;
            EXPECT_EQ(r.read(at, 1000), slice(full, 0, at, channels));
            ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), at + 100), 0);
            EXPECT_EQ(r.read(SIZE_MAX, 333), slice(full, at + 100, total, channels));
            EXPECT_EQ(r.currentInfo().frames, total);
        }
    }
    // A declared 65, the frames a block decodes to, is as good; any other
    // count is doubted as for IMA ADPCM.
    Reader r65, r100;
    ASSERT_TRUE(r65.openMemory(plainFile(xboxStream(1, 3, 0, 65))));
    EXPECT_EQ(r65.info().warnings, 0u);
    ASSERT_TRUE(r100.openMemory(plainFile(xboxStream(1, 3, 0, 100))));
    EXPECT_EQ(r100.info().warnings, ADPCM_WAV_WARN_FRAMES_PER_BLOCK);
}

TEST(XboxAdpcmRefusals, AnyOtherLayoutIsRefused) {
    struct Case {
        uint16_t channels, blockAlign, bits;
        int32_t error;
    } cases[] = {
        {1, 72, 4, ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN},
        {2, 36, 4, ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN},
        {1, 256, 4, ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN},
        {2, 2048, 4, ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN},
        {1, 36, 3, ADPCM_WAV_ERR_BITS},
        {6, 216, 4, ADPCM_WAV_ERR_CHANNELS},
        {1, 0, 4, ADPCM_WAV_ERR_BLOCK_ALIGN_ZERO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + "/" + std::to_string(c.blockAlign) + "/" + std::to_string(c.bits));
        FmtFields f;
        f.tag = 0x69;
        f.channels = c.channels;
        f.blockAlign = c.blockAlign;
        f.bits = c.bits;
        f.extra = imaExtra(64);
        Reader r;
        EXPECT_FALSE(r.openMemory(riffWave({fmtChunk(f), {"data", Bytes(720, 0), std::nullopt}})));
        EXPECT_EQ(r.error(), c.error) << ADPCM_WavErrorText(r.error());
        EXPECT_EQ(r.info().formatTag, 0x69u);
    }
    EXPECT_STREQ(ADPCM_WavErrorText(ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN),
                 "Xbox ADPCM with a block align other than 36 bytes per channel");
}

ADPCMDEC_AT_EACH_READER_SIZE(XboxAdpcm);

}  // namespace
