// SPDX-License-Identifier: MIT
// Decoded samples of hand-worked streams for all four layouts. Each vector
// was worked out from the published algorithms step by step; the bytes are
// chosen so that the two nibbles of a data byte differ and the traps show
// (rounding toward minus infinity, unsigned 16-bit delta with its floor,
// unclamped IMA index, saturation).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// One row of the table, filled by position, so a change in the order of the fields must be made in
// every initializer too.
struct Vector {
    const char *what;
    uint32_t tag;
    uint16_t channels;
    // Size of a block for all channels together. The rows with 256 or 512 keep their short input
    // inside the first block; the small values make blocks end within the input, so that the next
    // header is reached.
    uint16_t blockAlign;
    // Left empty when the format carries no extra data; the test then hands a null pointer to
    // describe.
    std::vector<uint16_t> extra;
    // Hex text in stream order, with 16-bit fields low byte first: "2C 01" is 300.
    std::string input;
    // Interleaved left, right for stereo. A Microsoft header stores its newer sample first but
    // plays the older one first, so expected values start with the header's second sample field.
    std::vector<int16_t> samples;
    // Byte position inside the current block once all input is used. It is 0 when the input ends
    // exactly on a block end: 30 bytes in 16-byte blocks leave 14, while 16 bytes in 8-byte blocks
    // leave 0.
    uint16_t blockPosAfter;
    // Looks at channel records that the samples alone do not reveal, such as the delta or index
    // left for the next code. A nullptr in the table makes an empty function, which the test
    // skips.
    std::function<void(const ADPCM_DecState &)> checkState;
};

// Extra data for Microsoft ADPCM listing the seven standard pairs, then `more`.
std::vector<uint16_t> msExtra(std::vector<std::pair<int16_t, int16_t>> more) {
    // The second word counts the pairs and must agree with what the loop appends: with two more
    // pairs it is 9, and the result has 2 + 2 * 9 = 20 words. Negative coefficients are stored as
    // their 16-bit two's complement, so -256 becomes 0xFF00.
    std::vector<uint16_t> w{500, static_cast<uint16_t>(7 + more.size()),
                            256, 0,
                            512, static_cast<uint16_t>(-256),
                            0,   0,
                            192, 64,
                            240, 0,
                            460, static_cast<uint16_t>(-208),
                            392, static_cast<uint16_t>(-232)};
    // Appended pairs are numbered from 7, after the standard 0 to 6. With {{300, -100}, {-5, 7}},
    // header index 8 picks (-5, 7): (1000 * -5 + 2000 * 7) / 256 rounds down to 35, and code 1
    // with delta 100 gives 135.
    for (auto [a, b] : more) {
        w.push_back(static_cast<uint16_t>(a));
        w.push_back(static_cast<uint16_t>(b));
    }
    return w;
}

// The table is built on the first call and lives until the program ends. The test body, the range
// and the name generator can therefore all index it, and references or pointers into it stay
// valid.
const std::vector<Vector> &vectors() {
    static const std::vector<Vector> v = {
        // Microsoft ADPCM, mono.
        {"ms mono: three data bytes to the block end",
         2,
         1,
         10,
         {},
         "00 10 00 64 00 32 00 12 7F 88",
         {50, 100, 116, 148, 260, 222, -50, -866},
         0,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.ms[0].delta, 306); }},
        {"ms mono: header delta 0 is used, then floored",
         2,
         1,
         256,
         {},
         "00 00 00 64 00 32 00 31",
         {50, 100, 100, 116},
         8,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.ms[0].delta, 16); }},
        {"ms mono: delta 40000 is positive; the sum saturates",
         2,
         1,
         256,
         {},
         "02 40 9C E0 B1 32 00 10",
         {50, -20000, 32767, 0},
         8,
         nullptr},
        {"ms mono: prediction rounds toward minus infinity",
         2,
         1,
         256,
         {},
         "03 10 00 FF FF 00 00 00",
         {0, -1, -1, -1},
         8,
         nullptr},
        {"ms mono: delta 65535, code 8 cuts to 16 bits",
         2,
         1,
         256,
         {},
         "00 FF FF 00 00 00 00 80",
         {0, 0, -32768, -32768},
         8,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.ms[0].delta, 58877); }},
        {"ms mono: delta reaching 65536 stores 0, then 16",
         2,
         1,
         256,
         {},
         "00 00 80 00 00 00 00 60 00",
         {0, 0, 32767, 32767, 32767, 32767},
         9,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.ms[0].delta, 16); }},
        {"ms mono: index 9 with no custom pairs is (0, 0)",
         2,
         1,
         256,
         {},
         "09 64 00 E8 03 D0 07 11 22",
         {2000, 1000, 100, 89, 158, 140},
         9,
         nullptr},
        {"ms mono: custom pair 8",
         2,
         1,
         256,
         msExtra({{300, -100}, {-5, 7}}),
         "08 64 00 E8 03 D0 07 11",
         {2000, 1000, 135, 113},
         8,
         nullptr},
        {"ms mono: prediction sum wraps at 2^31",
         2,
         1,
         256,
         msExtra({{-32768, -32768}}),
         "07 10 00 00 80 00 80 00",
         {-32768, -32768, -32768, -32768},
         8,
         nullptr},
        {"ms mono: index 200 names no pair and decodes with (0, 0)",
         2,
         1,
         256,
         {},
         "C8 64 00 E8 03 D0 07 11 22",
         {2000, 1000, 100, 89, 158, 140},
         9,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.ms[0].predictor, 200); }},
        {"ms mono: index 16 takes custom slot 9",
         2,
         1,
         256,
         msExtra({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {256, 0}}),
         "10 10 00 E8 03 00 00 11",
         {0, 1000, 1016, 1032},
         8,
         nullptr},
        {"ms mono: two 8-byte blocks",
         2,
         1,
         8,
         {},
         "00 10 00 01 00 02 00 12 01 10 00 03 00 04 00 34",
         {2, 1, 17, 49, 4, 3, 50, 161},
         0,
         nullptr},
        // Microsoft ADPCM, stereo.
        {"ms stereo: per-channel pairs and deltas",
         2,
         2,
         512,
         {},
         "01 02 2C 01 90 01 0C FE 58 02 BC 02 E0 FC 12 9A F0",
         {700, -800, -500, 600, -1400, 800, -4183, -2154, -7611, 0},
         17,
         [](const ADPCM_DecState &s) {
             // The high nibbles 1, 9, F belong to the left channel. Its delta goes 300, 269, 645,
             // 579: each step multiplies by the code's factor (230, 614, 230) and drops the
             // fraction of the division by 256.
             EXPECT_EQ(s.ms[0].delta, 579);
             // The low nibbles 2, A, 0 take the right delta through 400, 359, 718, 645. Swapped
             // nibbles would leave other values in both records.
             EXPECT_EQ(s.ms[1].delta, 645);
         }},
        {"ms stereo: 16-bit delta on both channels",
         2,
         2,
         512,
         {},
         "00 00 FF FF 00 80 00 00 00 00 00 00 00 00 86 00",
         {0, 0, 0, 0, -32768, 32767, -32768, 32767},
         16,
         [](const ADPCM_DecState &s) {
             // Code 8 triples 65535 to 196605, which 16 bits keep as 65533; code 0 then gives
             // 65533 * 230 / 256 = 58877.
             EXPECT_EQ(s.ms[0].delta, 58877);
             // Code 6 doubles 32768 to 65536, which 16 bits hold as 0; the following code 0 ends
             // at the floor of 16.
             EXPECT_EQ(s.ms[1].delta, 16);
         }},
        {"ms stereo: left pair 8, right pair 7",
         2,
         2,
         512,
         msExtra({{300, -100}, {-5, 7}}),
         "08 07 64 00 64 00 E8 03 E8 03 D0 07 D0 07 11",
         {2000, 2000, 1000, 1000, 135, 490},
         15,
         nullptr},
        {"ms stereo: two blocks and a header",
         2,
         2,
         16,
         {},
         "00 00 10 00 10 00 01 00 02 00 03 00 04 00 11 22 00 00 10 00 10 00 05 00 06 00 07 00 08 00",
         {3, 4, 1, 2, 17, 18, 49, 50, 7, 8, 5, 6},
         14,
         nullptr},
        // IMA ADPCM, mono.
        {"ima mono: low nibble first",
         0x11,
         1,
         256,
         {},
         "10 00 00 00 77",
         {16, 27, 57},
         5,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.dvi[0].index, 16); }},
        {"ima mono: code 0 adds, code 8 subtracts", 0x11, 1, 256, {}, "00 00 10 00 80", {0, 4, 1}, 5, nullptr},
        {"ima mono: reserved byte ignored", 0x11, 1, 256, {}, "00 00 10 E7 80", {0, 4, 1}, 5, nullptr},
        {"ima mono: index stored unclamped",
         0x11,
         1,
         256,
         {},
         "00 00 00 00 80",
         {0, 0, 0},
         5,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.dvi[0].index, -1); }},
        {"ima mono: header index 200 acts as 88",
         0x11,
         1,
         256,
         {},
         "00 80 C8 FF 00",
         {-32768, -28673, -24949},
         5,
         [](const ADPCM_DecState &s) { EXPECT_EQ(s.dvi[0].index, 86); }},
        {"ima mono: saturation at the top",
         0x11,
         1,
         256,
         {},
         "00 80 C8 FF 77",
         {-32768, 28668, 32767},
         5,
         [](const ADPCM_DecState &s) {
             // Index 200 acts as 88 and code 7 adds 8, storing 96. The second code 7 starts from
             // 88 again, so the result is 96 and not 104.
             EXPECT_EQ(s.dvi[0].index, 96);
             // The record keeps the saturated sample: 28668 + 61436 = 90104 is cut to 32767 before
             // it becomes the base of the next prediction.
             EXPECT_EQ(s.dvi[0].sample, 32767);
         }},
        {"ima mono: negative codes from the top",
         0x11,
         1,
         256,
         {},
         "FF 7F 58 00 88",
         {32767, 28672, 24948},
         5,
         nullptr},
        {"ima mono: two 5-byte blocks",
         0x11,
         1,
         5,
         {},
         "10 00 00 00 77 20 00 00 00 77",
         {16, 27, 57, 32, 43, 73},
         0,
         nullptr},
        // IMA ADPCM, stereo.
        {"ima stereo: every code once",
         0x11,
         2,
         512,
         {},
         "00 00 00 00 00 00 00 00 10 32 54 76 98 BA DC FE",
         {0, 0, 0, 0, 1, -1, 4, -4, 8, -8, 15, -15, 27, -27, 47, -47, 88, -88},
         16,
         [](const ADPCM_DecState &s) {
             // Codes 0 to 3 each store -1, since the index is brought back to 0 before use. Codes
             // 4 to 7 then add 2, 4, 6 and 8, which gives 20; carrying the negative values along
             // would give 16.
             EXPECT_EQ(s.dvi[0].index, 20);
             // Codes 8 to 15 differ from 0 to 7 only in the sign bit, which does not affect the
             // index.
             EXPECT_EQ(s.dvi[1].index, 20);
         }},
        {"ima stereo: independent channels",
         0x11,
         2,
         512,
         {},
         "10 00 05 00 20 00 05 00 77 77 77 77 77 77 77 77",
         {16, 32, 38, 54, 84, 100, 185, 201, 405, 421, 878, 894, 1898, 1914, 4083, 4099, 8767, 8783},
         16,
         nullptr},
        {"ima stereo: reserved bytes ignored",
         0x11,
         2,
         512,
         {},
         "10 00 05 AB 20 00 05 CD 77 77 77 77 77 77 77 77",
         {16, 32, 38, 54, 84, 100, 185, 201, 405, 421, 878, 894, 1898, 1914, 4083, 4099, 8767, 8783},
         16,
         nullptr},
        {"ima stereo: two 16-byte blocks",
         0x11,
         2,
         16,
         {},
         "00 00 00 00 00 00 00 00 77 77 77 77 FF FF FF FF 00 00 00 00 00 00 00 00 77 77 77 77 FF FF FF FF",
         {0, 0, 11, -11, 41, -41, 104, -104, 240, -240, 533, -533, 1164, -1164, 2521, -2521, 5431, -5431,
          0, 0, 11, -11, 41, -41, 104, -104, 240, -240, 533, -533, 1164, -1164, 2521, -2521, 5431, -5431},
         0,
         nullptr},
    };
    return v;
}

}  // namespace

// The parameter is a row number in vectors().
class DecodingVectors : public ::testing::TestWithParam<std::size_t> {};

// Decodes each row twice from fresh states, in one call and then byte by byte, and expects the
// same samples. Position and channel records are checked after the single call only.
TEST_P(DecodingVectors, DecodesToTheWorkedSamples) {
    const Vector &v = vectors()[GetParam()];
    SCOPED_TRACE(v.what);
    // The format may point at v.extra; the row outlives both decoders, which are set up from this
    // one description.
    const ADPCM_FormatInfo info = describe(v.tag, v.channels, v.blockAlign, v.extra.empty() ? nullptr : &v.extra);
    StateMemory m;
    ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
    const auto input = hexBytes(v.input);
    // Four bytes of room per input byte always suffice: a data byte holds two codes, each a 16-bit
    // sample, and headers yield less. The 5 bytes "10 00 00 00 77" get 20 bytes of room and fill
    // 6.
    const CallResult r = decodeOnce(m.state(), input, static_cast<uint32_t>(4 * input.size()));
    EXPECT_EQ(r.used, input.size());
    EXPECT_EQ(r.samples, v.samples);
    EXPECT_EQ(r.outBytes, 2 * v.samples.size());
    EXPECT_EQ(m.state()->blockPos, v.blockPosAfter);
    // Every row ends after a complete header or data unit and the room is ample, so nothing may be
    // left waiting.
    EXPECT_EQ(m.state()->pending, 0);
    if (v.checkState) v.checkState(*m.state());

    // The same bytes one at a time, re-offering what was not consumed.
    StateMemory p;
    ASSERT_NE(ADPCM_InitDecoder(p.mem(), &info), nullptr);
    // Single bytes cut through 14-byte stereo headers and 8-byte IMA stereo units, which the call
    // above received whole.
    EXPECT_EQ(decodeInPieces(p.state(), input, [] { return std::size_t{1}; }), v.samples);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, DecodingVectors, ::testing::Range<std::size_t>(0, vectors().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             std::string name = vectors()[info.param].what;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique. The row number keeps them apart even if two texts become
                             // equal after the replacement: row 7 is "7_ms_mono__custom_pair_8".
                             return std::to_string(info.param) + "_" + name;
                         });
