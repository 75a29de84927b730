// SPDX-License-Identifier: MIT
// The outward contract: size query, set-up and its refusals, extra data,
// output room limiting, flush and the argument guards.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "test_support.h"

using namespace testing_support;

// The word is compared whole, so a change to a single bit of the reported version fails here.
TEST(VersionQuery, ReportsTheVersionWord) { EXPECT_EQ(ADPCM_GetDecVersion(), 0x92000104u); }

// A size is accepted when it is at least 256, divides by four, and four times it still fits in 32
// bits. The output size is that product: 256 gives 1024, and (1 << 30) - 4 gives 0xFFFFFFF0. One
// step further, 1 << 30 would give 2^32, which wraps to 0, so it is refused although it divides by
// four.
TEST(SizeQuery, AcceptsMultiplesOfFourFrom256) {
    struct Case {
        uint32_t in;
        int32_t result;
        uint32_t out;
    };
    const Case cases[] = {
        {0, 0, 0},        {4, 0, 0},           {255, 0, 0},      {256, 1, 1024},
        {258, 0, 0},      {260, 1, 1040},      {4096, 1, 16384}, {(1u << 30) - 4, 1, 0xFFFFFFF0u},
        {1u << 30, 0, 0}, {0xFFFFFFFCu, 0, 0},
    };
    for (const Case &c : cases) {
        // 77 is a value that no accepted case yields, so finding it afterwards shows that a
        // refused query wrote to neither output.
        uint32_t out = 77, state = 77;
        EXPECT_EQ(ADPCM_GetDecBufferSize(c.in, &out, &state), c.result) << c.in;
        EXPECT_EQ(out, c.result ? c.out : 77u) << c.in;
        EXPECT_EQ(state, c.result ? 156u : 77u) << c.in;
    }
}

// Set-up does not weigh the block size against the format's header: an align of 1, too short for a
// header in either format, is accepted like 0xFFFF. What comes back on success is the caller's own
// address, so the memory is the decoder and nothing has to be released.
TEST(SetUp, AcceptsEveryFormatAndChannelLayout) {
    for (uint32_t tag : {0x02u, 0x11u})
        for (uint16_t channels : {1, 2})
            for (uint16_t align : {1, 8, 256, 0xFFFF}) {
                StateMemory m;
                const ADPCM_FormatInfo info = describe(tag, channels, align);
                EXPECT_EQ(ADPCM_InitDecoder(m.mem(), &info), m.mem()) << tag << " " << channels << " " << align;
                EXPECT_TRUE(m.tailUntouched());
            }
}

// Each case spoils one field of a description that set-up otherwise accepts, so the refusal can
// come from that field alone. The tags 0x00010011 and 0x00010002 hold a valid tag in their low 16
// bits; a check that narrowed the tag to 16 bits first would let them through.
TEST(SetUp, RefusesBadDescriptionsWithoutTouchingTheMemory) {
    struct Case {
        const char *what;
        void (*spoil)(ADPCM_FormatInfo &);
    };
    const Case cases[] = {
        {"tag 0x00010011", [](ADPCM_FormatInfo &i) { i.formatTag = 0x00010011; }},
        {"tag 0x00010002", [](ADPCM_FormatInfo &i) { i.formatTag = 0x00010002; }},
        {"tag 0x12", [](ADPCM_FormatInfo &i) { i.formatTag = 0x12; }},
        {"tag 1 (PCM)", [](ADPCM_FormatInfo &i) { i.formatTag = 1; }},
        {"channels 0", [](ADPCM_FormatInfo &i) { i.channels = 0; }},
        {"channels 3", [](ADPCM_FormatInfo &i) { i.channels = 3; }},
        {"channels 0xFFFF", [](ADPCM_FormatInfo &i) { i.channels = 0xFFFF; }},
        {"bits 8", [](ADPCM_FormatInfo &i) { i.bitsPerSample = 8; }},
        {"bits 0", [](ADPCM_FormatInfo &i) { i.bitsPerSample = 0; }},
        {"blockAlign 0", [](ADPCM_FormatInfo &i) { i.blockAlign = 0; }},
    };
    for (uint32_t tag : {0x02u, 0x11u})
        for (const Case &c : cases) {
            ADPCM_FormatInfo info = describe(tag, 1, 256);
            c.spoil(info);
            // The copy is taken after spoiling, so the last comparison shows that set-up leaves
            // the caller's description as it got it.
            const ADPCM_FormatInfo before = info;
            StateMemory m;
            // A second block of memory with the same initial fill is the reference for the first:
            // set-up has to finish its checks before it writes its first byte.
            StateMemory pristine;
            EXPECT_EQ(ADPCM_InitDecoder(m.mem(), &info), nullptr) << c.what;
            EXPECT_EQ(std::memcmp(m.bytes, pristine.bytes, sizeof m.bytes), 0) << c.what;
            EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << c.what;
        }
}

TEST(SetUp, RefusesNullAddresses) {
    StateMemory m;
    const ADPCM_FormatInfo info = describe(0x11, 1, 256);
    EXPECT_EQ(ADPCM_InitDecoder(nullptr, &info), nullptr);
    EXPECT_EQ(ADPCM_InitDecoder(m.mem(), nullptr), nullptr);
}

// The fill before set-up is not zero, so every zero found below was written by set-up and was not
// there by chance. samplesPerBlock stays 0 because this description carries no extra data.
TEST(SetUp, ClearsTheStateAndRecordsTheDescription) {
    StateMemory m;  // filled with 0xA5
    ADPCM_FormatInfo info = describe(0x11, 2, 512);
    info.sampleRate = 44100;
    ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
    const ADPCM_DecState &st = *m.state();
    EXPECT_EQ(st.sampleRate, 44100u);
    EXPECT_EQ(st.formatTag, 0x11);
    EXPECT_EQ(st.channels, 2);
    EXPECT_EQ(st.blockAlign, 512);
    EXPECT_EQ(st.bitsPerSample, 4);
    EXPECT_EQ(st.samplesPerBlock, 0);
    EXPECT_EQ(st.blockPos, 0);
    EXPECT_EQ(st.pending, 0);
    EXPECT_EQ(st.inBytes, 0u);
    EXPECT_EQ(st.dvi[0].index, 0);
    EXPECT_EQ(st.dvi[1].sample, 0);
    EXPECT_EQ(st.ms[1].delta, 0);
    // The OR of the two coefficients is 0 only when both are 0.
    for (const auto &slot : st.customCoef) EXPECT_EQ(slot[0] | slot[1], 0);
    // Every byte up to the reported size that no field names is cleared too.
    const auto *raw = m.bytes;
    // The scan starts just past putData and ends at the reported size; a byte that set-up skipped
    // would still hold 0xA5.
    for (std::size_t i = offsetof(ADPCM_DecState, putData) + sizeof(st.putData); i < kStateBytes; ++i)
        EXPECT_EQ(raw[i], 0) << i;
    EXPECT_TRUE(m.tailUntouched());
}

// Set-up has to overwrite all that an earlier use left behind. The extra data is 500 samples per
// block, a count of 9, then nine pairs; the last two, (300, -100) and (-5, 7), lie past the first
// seven and so fill custom slots, which puts those under the comparison too.
TEST(SetUp, TwiceOnTheSameMemoryGivesIdenticalStates) {
    const std::vector<uint16_t> extra{500, 9, 256, 0,      512, 0xFF00, 0,   0,      192,    64,
                                      240, 0, 460, 0xFF30, 392, 0xFF18, 300, 0xFF9C, 0xFFFB, 7};
    const ADPCM_FormatInfo info = describe(0x02, 2, 512, &extra);
    StateMemory a, b;
    ASSERT_NE(ADPCM_InitDecoder(a.mem(), &info), nullptr);
    ASSERT_NE(ADPCM_InitDecoder(b.mem(), &info), nullptr);
    const auto stream = randomBytes(1500, 3);
    // 1500 bytes are two blocks of 512 and 476 bytes of a third, so b stops in the middle of a
    // block with a position and predictor values that the second set-up must clear.
    decodeOnce(b.state(), stream, 8192);  // b now holds decoding state
    ASSERT_NE(ADPCM_InitDecoder(b.mem(), &info), nullptr);
    EXPECT_EQ(std::memcmp(a.bytes, b.bytes, kStateBytes), 0);
}

// The first 300 bytes end 44 bytes into the second block of 256, so the refused call comes while a
// block is half decoded. The reference decoder gets the same input without that call; equal memory
// and equal samples for the rest show that it had no effect.
TEST(SetUp, ARefusedSetUpLeavesAWorkingDecoderDecoding) {
    const auto stream = randomBytes(2048, 11);
    const ADPCM_FormatInfo info = describe(0x11, 1, 256);
    StateMemory reference, m;
    ASSERT_NE(ADPCM_InitDecoder(reference.mem(), &info), nullptr);
    ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
    const std::vector<uint8_t> firstPart(stream.begin(), stream.begin() + 300);
    const std::vector<uint8_t> rest(stream.begin() + 300, stream.end());
    decodeOnce(reference.state(), firstPart, 4096);
    decodeOnce(m.state(), firstPart, 4096);

    ADPCM_FormatInfo bad = describe(0x11, 3, 256);
    EXPECT_EQ(ADPCM_InitDecoder(m.mem(), &bad), nullptr);
    EXPECT_EQ(std::memcmp(reference.bytes, m.bytes, sizeof m.bytes), 0);
    EXPECT_EQ(decodeOnce(m.state(), rest, 16384).samples, decodeOnce(reference.state(), rest, 16384).samples);
}

// What set-up reads from the extra data, as a table.
struct ExtraCase {
    const char *what;
    uint32_t tag;
    // In order: samples per block, then for MS the number of pairs, then the pairs themselves.
    std::vector<uint16_t> words;
    int extraSize;  // bytes claimed; -1 = all the words
    bool nullData;
    uint16_t samplesPerBlock;
    uint16_t numCoef;
    std::vector<std::array<int16_t, 2>> customPairs;  // expected slots 0.., rest (0, 0)
};

// The count written and the number of pairs present are separate, so that a list can claim more or
// fewer pairs than it holds. Pair j is (1000 + j, -100 - j), which lets a test tell from a stored
// value which pair it came from: pair 7 is (1007, -107).
std::vector<uint16_t> msExtraWithPairs(unsigned numCoef, unsigned pairsPresent) {
    std::vector<uint16_t> w{1012, static_cast<uint16_t>(numCoef)};
    for (unsigned j = 0; j < pairsPresent; ++j) {
        w.push_back(static_cast<uint16_t>(1000 + j));                        // first coefficient
        w.push_back(static_cast<uint16_t>(static_cast<int16_t>(-100 - j)));  // second, negative
    }
    return w;
}

// Builds the same values as msExtraWithPairs for pairs first up to but not including endExclusive.
// Custom slot 0 holds pair 7, so a list of 9 pairs is expected as pairsFrom(7, 9).
std::vector<std::array<int16_t, 2>> pairsFrom(unsigned first, unsigned endExclusive) {
    std::vector<std::array<int16_t, 2>> p;
    for (unsigned j = first; j < endExclusive; ++j)
        p.push_back({static_cast<int16_t>(1000 + j), static_cast<int16_t>(-100 - static_cast<int>(j))});
    return p;
}

// IMA needs 2 bytes of extra data and MS 4 before any word is read. An MS list of n pairs takes 4
// + 4n bytes: 36 for 8 pairs, so with 35 claimed no pair is stored, not even a whole one. The ten
// slots hold pairs 7 to 16, hence 17 is the largest count that is stored and 18 stores none. The
// count itself is recorded in all these cases, even 0xFFFF.
TEST(SetUp, ReadsExtraData) {
    const std::vector<ExtraCase> cases = {
        {"IMA extraSize 1", 0x11, {505}, 1, false, 0, 0, {}},
        {"IMA extraSize 2, null data", 0x11, {505}, 2, true, 0, 0, {}},
        {"IMA extraSize 2", 0x11, {505}, 2, false, 505, 0, {}},
        {"IMA ignores further words", 0x11, {505, 7, 8}, -1, false, 505, 0, {}},
        {"MS extraSize 3", 0x02, {500, 7}, 3, false, 0, 0, {}},
        {"MS extraSize 4, null data", 0x02, {500, 7}, 4, true, 0, 0, {}},
        {"MS numCoef 7", 0x02, msExtraWithPairs(7, 7), 32, false, 1012, 7, {}},
        {"MS numCoef 8, whole list", 0x02, msExtraWithPairs(8, 8), 36, false, 1012, 8, pairsFrom(7, 8)},
        {"MS numCoef 8, list one byte short", 0x02, msExtraWithPairs(8, 8), 35, false, 1012, 8, {}},
        {"MS numCoef 9", 0x02, msExtraWithPairs(9, 9), -1, false, 1012, 9, pairsFrom(7, 9)},
        {"MS numCoef 17", 0x02, msExtraWithPairs(17, 17), 72, false, 1012, 17, pairsFrom(7, 17)},
        {"MS numCoef 18", 0x02, msExtraWithPairs(18, 18), 76, false, 1012, 18, {}},
        {"MS numCoef 5", 0x02, msExtraWithPairs(5, 17), -1, false, 1012, 5, {}},
        {"MS numCoef 0xFFFF", 0x02, msExtraWithPairs(0xFFFF, 17), -1, false, 1012, 0xFFFF, {}},
    };
    for (const ExtraCase &c : cases) {
        ADPCM_FormatInfo info = describe(c.tag, 1, 256, &c.words);
        // Claiming fewer bytes than the words take shows that set-up goes by extraSize; the words
        // beyond it are there but must not be used.
        if (c.extraSize >= 0) info.extraSize = static_cast<uint16_t>(c.extraSize);
        if (c.nullData) info.extraData = nullptr;
        StateMemory m;
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr) << c.what;
        const ADPCM_DecState &st = *m.state();
        EXPECT_EQ(st.samplesPerBlock, c.samplesPerBlock) << c.what;
        EXPECT_EQ(st.numCoef, c.numCoef) << c.what;
        // All ten slots are checked, so a pair stored beyond the expected ones fails as well.
        for (unsigned slot = 0; slot < 10; ++slot) {
            const std::array<int16_t, 2> want =
                slot < c.customPairs.size() ? c.customPairs[slot] : std::array<int16_t, 2>{0, 0};
            EXPECT_EQ(st.customCoef[slot][0], want[0]) << c.what << " slot " << slot;
            EXPECT_EQ(st.customCoef[slot][1], want[1]) << c.what << " slot " << slot;
        }
    }
}

TEST(SetUp, ReadsExtraDataAtAnyAlignment) {
    // The extra bytes of a format chunk often sit at an odd address.
    const auto words = msExtraWithPairs(8, 8);
    // The spare byte in front shifts the words to an odd address, where reading them through a
    // uint16_t pointer would be undefined behaviour.
    std::vector<unsigned char> raw(1 + words.size() * 2);
    std::memcpy(raw.data() + 1, words.data(), words.size() * 2);
    ADPCM_FormatInfo info = describe(0x02, 1, 256);
    info.extraSize = static_cast<uint16_t>(words.size() * 2);
    info.extraData = raw.data() + 1;
    StateMemory m;
    ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
    EXPECT_EQ(m.state()->numCoef, 8);
    EXPECT_EQ(m.state()->customCoef[0][0], 1007);
    EXPECT_EQ(m.state()->customCoef[0][1], -107);
}

// One input byte can become two 16-bit samples, four bytes, so a call takes in at most room / 4
// bytes, and of those only whole headers and units. MS mono with room 40 admits 10 bytes: a 7-byte
// header gives 2 samples and 3 data bytes give 6, 16 bytes in all. IMA stereo with the same room
// also admits 10, but uses just the 8-byte header, since 2 bytes do not make up its 8-byte unit.
TEST(DecodeCall, LimitsInputToAQuarterOfTheRoom) {
    const auto stream = randomBytes(100, 5);
    struct Case {
        uint32_t tag;
        uint16_t channels;
        uint32_t room;
        uint32_t used;
        uint32_t written;
    };
    const Case cases[] = {
        {0x02, 1, 0, 0, 0},    {0x02, 1, 3, 0, 0},  {0x02, 1, 24, 0, 0},   {0x02, 1, 28, 7, 4},
        {0x02, 1, 40, 10, 16}, {0x11, 1, 3, 0, 0},  {0x11, 1, 40, 10, 26}, {0x11, 2, 40, 8, 4},
        {0x11, 2, 64, 16, 36}, {0x02, 2, 55, 0, 0}, {0x02, 2, 56, 14, 8},
    };
    for (const Case &c : cases) {
        StateMemory m;
        const ADPCM_FormatInfo info = describe(c.tag, c.channels, 512);
        ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
        const CallResult r = decodeOnce(m.state(), stream, c.room);
        EXPECT_EQ(r.used, c.used) << c.tag << "/" << c.channels << " room " << c.room;
        EXPECT_EQ(r.outBytes, c.written) << c.tag << "/" << c.channels << " room " << c.room;
        // inBytes holds the limited size, not what was used: 10 against 8 for IMA stereo with room
        // 40.
        EXPECT_EQ(m.state()->inBytes, std::min<uint32_t>(100, c.room / 4));
        // No case leaves the first block of 512, so the position in the block equals the bytes
        // used.
        EXPECT_EQ(m.state()->blockPos, c.used == 0 ? 0 : c.used);
    }
}

TEST(DecodeCall, EmptyInputWritesNothing) {
    StateMemory m;
    const ADPCM_FormatInfo info = describe(0x02, 2, 512);
    ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
    const CallResult r = decodeOnce(m.state(), {}, 4096);
    EXPECT_EQ(r.used, 0u);
    EXPECT_EQ(r.outBytes, 0u);
}

// Blocks of 64 in a stream of 200 bytes make the growing limit fall at each place in headers and
// data, over several blocks. Every room starts from a new state, so its output has to be the
// beginning of what one call with ample room gives.
TEST(DecodeCall, SteppedRoomNeverOverrunsAndYieldsAPrefixOfTheWholeOutput) {
    for (uint32_t tag : {0x02u, 0x11u})
        for (uint16_t channels : {1, 2}) {
            const auto stream = randomBytes(200, tag * 10 + channels);
            const ADPCM_FormatInfo info = describe(tag, channels, 64);
            StateMemory whole;
            ASSERT_NE(ADPCM_InitDecoder(whole.mem(), &info), nullptr);
            const auto all = decodeOnce(whole.state(), stream, 4 * 200).samples;
            // Rooms that are not multiples of four, odd ones included, are tried too; the last few
            // exceed the 800 bytes that admit the whole stream.
            for (uint32_t room = 0; room <= 4 * 200 + 8; ++room) {
                StateMemory m;
                ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
                // Eight samples beyond the room keep the fill value, so a write past the end shows
                // up without leaving the vector.
                std::vector<int16_t> out(room / 2 + 8, 0x5A5A);
                uint32_t outSize = room;
                const uint32_t used = ADPCM_Decode(m.state(), stream.data(), 200, out.data(), &outSize);
                ASSERT_LE(outSize, room);
                ASSERT_LE(used, room / 4);
                ASSERT_EQ(outSize % 2, 0u);
                for (std::size_t i = outSize / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A) << room;
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + outSize / 2, all.begin())) << room;
            }
        }
}

// Without the flush, 20 would be taken as the sixth byte of the first block. As a header it sets
// the sample to 32 and the step index to 0. Each code 7 then adds its difference: step 7 gives 7 +
// 3 + 1 = 11, so 43; the index rises to 8, where step 16 gives 16 + 8 + 4 + 2 = 30, so 73.
TEST(Flush, MidBlockMakesTheNextBytesAHeader) {
    // IMA mono: after a header and a data byte, flush and offer a new header.
    StateMemory m;
    const ADPCM_FormatInfo info = describe(0x11, 1, 256);
    ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
    decodeOnce(m.state(), hexBytes("10 00 00 00 77"), 64);
    ASSERT_EQ(m.state()->blockPos, 5);
    const ADPCM_DecState before = *m.state();
    ADPCM_FlushDecoder(m.state());
    EXPECT_EQ(m.state()->blockPos, 0);
    // Nothing but the position changes.
    ADPCM_DecState expected = before;
    expected.blockPos = 0;
    EXPECT_EQ(std::memcmp(m.state(), &expected, sizeof expected), 0);
    const CallResult r = decodeOnce(m.state(), hexBytes("20 00 00 00 77"), 64);
    EXPECT_EQ(r.samples, (std::vector<int16_t>{32, 43, 73}));
}

// 512 bytes are exactly two blocks, so the next byte starts a header with or without the flush.
// The samples are compared and not the states, because only the output is promised to be equal.
TEST(Flush, AtABlockBoundaryChangesNothingDecodingSees) {
    const auto stream = randomBytes(1024, 21);
    const ADPCM_FormatInfo info = describe(0x02, 2, 256);
    StateMemory a, b;
    ASSERT_NE(ADPCM_InitDecoder(a.mem(), &info), nullptr);
    ASSERT_NE(ADPCM_InitDecoder(b.mem(), &info), nullptr);
    const std::vector<uint8_t> first(stream.begin(), stream.begin() + 512);
    const std::vector<uint8_t> second(stream.begin() + 512, stream.end());
    decodeOnce(a.state(), first, 4096);
    decodeOnce(b.state(), first, 4096);
    ADPCM_FlushDecoder(b.state());
    EXPECT_EQ(decodeOnce(a.state(), second, 4096).samples, decodeOnce(b.state(), second, 4096).samples);
}

// The refusals differ in what they do to outSize: with a null state it keeps its value, while a
// null buffer or memory that was not set up sets it to 0. All return 0 bytes used, and a refused
// call leaves the state as it was.
TEST(Guards, NullAndNeverSetUpStatesAreRefused) {
    const auto stream = randomBytes(64, 1);
    std::vector<int16_t> out(256);
    uint32_t outSize = 512;
    EXPECT_EQ(ADPCM_Decode(nullptr, stream.data(), 64, out.data(), &outSize), 0u);
    EXPECT_EQ(outSize, 512u);
    ADPCM_FlushDecoder(nullptr);  // does nothing

    StateMemory m;
    const ADPCM_FormatInfo info = describe(0x11, 1, 256);
    ASSERT_NE(ADPCM_InitDecoder(m.mem(), &info), nullptr);
    EXPECT_EQ(ADPCM_Decode(m.state(), stream.data(), 64, out.data(), nullptr), 0u);

    struct Case {
        const char *what;
        const uint8_t *in;
        uint32_t inSize;
        int16_t *out;
        uint32_t room;
    };
    const Case cases[] = {
        {"null input", nullptr, 64, out.data(), 512},
        {"null output", stream.data(), 64, nullptr, 512},
    };
    for (const Case &c : cases) {
        const ADPCM_DecState before = *m.state();
        outSize = c.room;
        EXPECT_EQ(ADPCM_Decode(m.state(), c.in, c.inSize, c.out, &outSize), 0u) << c.what;
        EXPECT_EQ(outSize, 0u) << c.what;
        EXPECT_EQ(std::memcmp(&before, m.state(), sizeof before), 0) << c.what;
    }
    // Null addresses with nothing to read or write are fine.
    outSize = 0;
    EXPECT_EQ(ADPCM_Decode(m.state(), nullptr, 0, nullptr, &outSize), 0u);

    // Memory that was never set up (or was overwritten) is not called through.
    StateMemory garbage;
    // This fill makes every field nonzero, so a test for zero alone would not recognise the memory
    // as unusable.
    std::memset(garbage.bytes, 0x41, sizeof garbage.bytes);
    const StateMemory copy = garbage;
    outSize = 512;
    EXPECT_EQ(ADPCM_Decode(garbage.state(), stream.data(), 64, out.data(), &outSize), 0u);
    EXPECT_EQ(outSize, 0u);
    EXPECT_EQ(std::memcmp(garbage.bytes, copy.bytes, sizeof copy.bytes), 0);
}
