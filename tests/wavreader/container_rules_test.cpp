// SPDX-License-Identifier: MIT
// The container rules, one small hand-built file each: chunks around the
// data, streaming data sizes, the fact rule, files cut short,
// WAVE_FORMAT_EXTENSIBLE in both layouts, RF64.
#include <gtest/gtest.h>

#include <string>

#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

const uint8_t kGuidTail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// Ways of offering a file: each must give the same samples and, once read
// to the end, the same counts.
enum class Offer { Memory, SizedCallbacks, Pipe };
const Offer kOffers[] = {Offer::Memory, Offer::SizedCallbacks, Offer::Pipe};

struct Opened {
    Reader reader;
    CallbackInput input;
};

bool offer(Opened &o, const Bytes &file, Offer how) {
    if (how == Offer::Memory) return o.reader.openMemory(file);
    o.input.bytes = file;
    o.input.sized = how == Offer::SizedCallbacks;
    o.input.seekable = how != Offer::Pipe;
    o.input.largestRead = how == Offer::Pipe ? 100 : 0;
    return o.reader.open(o.input);
}

struct LayoutFields {
    uint16_t tag, channels, blockAlign;
};

const char *nameOf(Offer o) {
    return o == Offer::Memory ? "memory" : o == Offer::SizedCallbacks ? "callbacks" : "pipe";
}

class ContainerRules : public AtEachSize {};

TEST_P(ContainerRules, ChunksBeforeAndAfterTheDataAreSkipped) {
    const Stream s = makeStream(0x11, 2, 512, 4, 0, 1);
    const std::vector<int16_t> full = oneCallDecode(s);
    const Bytes file = riffWave({{"LIST", {1, 2, 3}, std::nullopt},  // odd: a pad byte follows
                                 fmtChunk(s.fmt),
                                 {"cue ", Bytes(25, 7), std::nullopt},
                                 {"data", s.data, std::nullopt},
                                 {"LIST", Bytes(10, 0), std::nullopt},
                                 {"id3 ", Bytes(5, 1), std::nullopt}});
    for (Offer how : kOffers) {
        SCOPED_TRACE(nameOf(how));
        Opened o;
        ASSERT_TRUE(offer(o, file, how)) << ADPCM_WavErrorText(o.reader.error());
        EXPECT_EQ(o.reader.info().dataOffset, 12u + 12 + 8 + 20 + 8 + 26 + 8);
        EXPECT_EQ(o.reader.info().dataBytes, s.data.size());
        EXPECT_EQ(o.reader.info().warnings, 0u);
        EXPECT_EQ(o.reader.read(SIZE_MAX), full);
    }
}

// A file of 4 GiB and more whose LIST chunk before fmt and data is all zero
// bytes: skipped by seeking, it costs no reading.
uint64_t gListSize = 0;
Bytes gTail;  // fmt and data after the LIST
uint8_t hugeListFile(uint64_t offset) {
    static const uint8_t head[8] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF};
    if (offset < 8) return head[offset];
    if (offset < 12) return static_cast<uint8_t>("WAVE"[offset - 8]);
    if (offset < 16) return static_cast<uint8_t>("LIST"[offset - 12]);
    if (offset < 20) return static_cast<uint8_t>(gListSize >> (8 * (offset - 16)));
    const uint64_t tail = 20 + gListSize + (gListSize & 1);
    if (offset < tail) return 0;
    return gTail[static_cast<std::size_t>(offset - tail)];
}

TEST_P(ContainerRules, AHugeChunkBeforeTheDataIsSkippedBySeeking) {
    const Stream s = makeStream(2, 1, 256, 3, 0, 2);
    gListSize = 0xFFFFFFF1u;  // odd, so a pad byte follows
    const Bytes small = riffWave({fmtChunk(s.fmt), {"data", s.data, std::nullopt}});
    gTail.assign(small.begin() + 12, small.end());
    CallbackInput in;
    in.generate = &hugeListFile;
    in.virtualSize = 20 + gListSize + 1 + gTail.size();
    Reader r;
    ASSERT_TRUE(r.open(in)) << ADPCM_WavErrorText(r.error());
    EXPECT_EQ(r.info().dataOffset, 20 + gListSize + 1 + 8 + 18 + s.fmt.extra.size() + 8);
    EXPECT_EQ(r.read(SIZE_MAX), oneCallDecode(s));
    EXPECT_LT(in.bytesRead, 200000u);
    EXPECT_EQ(r.info().frames, 3u * s.perBlock);
}

TEST_P(ContainerRules, WithoutASeekCallbackChunksAreSkippedByReading) {
    const Stream s = makeStream(2, 1, 256, 3, 0, 3);
    const Bytes file =
        riffWave({{"JUNK", Bytes(300000, 0), std::nullopt}, fmtChunk(s.fmt), {"data", s.data, std::nullopt}});
    Opened o;
    ASSERT_TRUE(offer(o, file, Offer::Pipe));
    EXPECT_EQ(o.input.seeks, 0u);
    EXPECT_EQ(o.reader.read(SIZE_MAX), oneCallDecode(s));
}

TEST_P(ContainerRules, StreamingDataSizesMeanToTheEnd) {
    const Stream s = makeStream(0x11, 1, 256, 5, 100, 4);
    const std::vector<int16_t> full = oneCallDecode(s);
    for (uint32_t size : {0u, 0xFFFFFFFFu}) {
        const Bytes file = riffWave({fmtChunk(s.fmt), {"data", s.data, size}});
        for (Offer how : kOffers) {
            SCOPED_TRACE(std::to_string(size) + " " + nameOf(how));
            Opened o;
            ASSERT_TRUE(offer(o, file, how));
            const ADPCM_WavInfo &info = o.reader.info();
            EXPECT_TRUE(info.warnings & ADPCM_WAV_WARN_SIZE_UNKNOWN);
            EXPECT_EQ(info.dataBytesClaimed, UINT64_MAX);
            EXPECT_EQ(info.frames, how == Offer::Pipe ? UINT64_MAX : full.size());
            EXPECT_EQ(o.reader.read(SIZE_MAX), full);
            const ADPCM_WavInfo after = o.reader.currentInfo();
            EXPECT_EQ(after.frames, full.size());
            EXPECT_EQ(after.dataBytes, s.data.size());
            EXPECT_TRUE(after.warnings & ADPCM_WAV_WARN_PARTIAL_BLOCK);
            EXPECT_FALSE(after.warnings & ADPCM_WAV_WARN_CUT_SHORT);
        }
    }
}

TEST_P(ContainerRules, AFileCutShortDecodesWhatIsThere) {
    const Stream s = makeStream(2, 2, 512, 4, 0, 5);
    const std::vector<int16_t> full = oneCallDecode(s);
    // The data chunk claims a whole block more than the file holds, which
    // ends 100 bytes into the fourth block.
    Bytes cut = s.data;
    cut.resize(3 * 512 + 100);
    const Bytes file = riffWave({fmtChunk(s.fmt), {"data", cut, static_cast<uint32_t>(s.data.size() + 512)}});
    const uint64_t frames = 3 * s.perBlock + 2 + (100 - 14);
    for (Offer how : kOffers) {
        SCOPED_TRACE(nameOf(how));
        Opened o;
        ASSERT_TRUE(offer(o, file, how));
        const bool known = how != Offer::Pipe;
        EXPECT_EQ(o.reader.info().dataBytesClaimed, s.data.size() + 512);
        EXPECT_EQ(static_cast<bool>(o.reader.info().warnings & ADPCM_WAV_WARN_CUT_SHORT), known);
        if (known) EXPECT_EQ(o.reader.info().frames, frames);
        EXPECT_EQ(o.reader.read(SIZE_MAX), slice(full, 0, frames, 2));
        const ADPCM_WavInfo after = o.reader.currentInfo();
        EXPECT_TRUE(after.warnings & ADPCM_WAV_WARN_CUT_SHORT);
        EXPECT_EQ(after.frames, frames);
        EXPECT_EQ(after.dataBytes, cut.size());
        EXPECT_EQ(ADPCM_WavLastError(o.reader.get()), 0);
    }
}

// The fact rule, over 4 blocks of 505 frames and a cut fifth of 100 bytes
// (193 frames): the count trims only inside that last block.
struct FactCase {
    const char *name;
    uint32_t fact;
    bool streamingSize;  // data size 0xFFFFFFFF
    uint64_t frames;
    bool ignored;
};

TEST_P(ContainerRules, FactTrimsOnlyInsideTheLastBlock) {
    const Stream s = makeStream(0x11, 1, 256, 4, 100, 6);
    const std::vector<int16_t> full = oneCallDecode(s);
    ASSERT_EQ(full.size(), 4u * 505 + 193);
    const uint64_t all = full.size();
    const FactCase cases[] = {
        {"inside the cut last block", 2020 + 150, false, 2020 + 150, false},
        {"first frame of the last block", 2021, false, 2021, false},
        {"the whole stream", 2020 + 193, false, all, false},
        {"the end of the block before", 2020, false, all, true},
        {"beyond what the cut block holds", 2020 + 194, false, all, true},
        {"half, as written for IMA stereo", 1106, false, all, true},
        {"zero with a known size", 0, false, all, true},
        {"more than the data holds", 100000, false, all, true},
        {"inside, with a streaming size", 2020 + 150, true, 2020 + 150, false},
        {"half, with a streaming size", 1106, true, all, true},
        {"beyond, with a streaming size", 100000, true, all, true},
        {"zero with a streaming size: a placeholder", 0, true, all, false},
    };
    for (const FactCase &c : cases) {
        const Bytes file =
            riffWave({fmtChunk(s.fmt),
                      factChunk(c.fact),
                      {"data", s.data, c.streamingSize ? std::optional<uint32_t>(0xFFFFFFFFu) : std::nullopt}});
        for (Offer how : kOffers) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(how));
            Opened o;
            ASSERT_TRUE(offer(o, file, how));
            EXPECT_EQ(o.reader.info().factFrames, c.fact);
            EXPECT_EQ(o.reader.read(SIZE_MAX, 111), slice(full, 0, c.frames, 1));
            const ADPCM_WavInfo after = o.reader.currentInfo();
            EXPECT_EQ(after.frames, c.frames);
            EXPECT_EQ(static_cast<bool>(after.warnings & ADPCM_WAV_WARN_FACT_IGNORED), c.ignored);
            // Seeking settles the count the same way: to the last frame, and
            // one past the end.
            Opened again;
            ASSERT_TRUE(offer(again, file, how));
            ASSERT_EQ(ADPCM_WavSeekFrame(again.reader.get(), c.frames - 1), 0);
            EXPECT_EQ(again.reader.read(10), slice(full, c.frames - 1, 1, 1));
            if (how != Offer::Pipe) {
                Opened third;
                ASSERT_TRUE(offer(third, file, how));
                EXPECT_EQ(ADPCM_WavSeekFrame(third.reader.get(), c.frames + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
                EXPECT_EQ(ADPCM_WavSeekFrame(third.reader.get(), c.frames), 0);
                EXPECT_TRUE(third.reader.read(10).empty());
            }
        }
    }
}

TEST_P(ContainerRules, AStreamingSizeWithAFactCountSettlesWhenSeekingWithoutAnInputSize) {
    // Seekable input of unknown size, data size 0: the reader looks at the
    // block the fact count falls in before it answers a seek beyond it.
    const Stream s = makeStream(2, 1, 256, 6, 0, 7);
    const std::vector<int16_t> full = oneCallDecode(s);
    const uint64_t fact = 5 * s.perBlock + 17;
    const Bytes file = riffWave({fmtChunk(s.fmt), factChunk(static_cast<uint32_t>(fact)), {"data", s.data, 0u}});
    CallbackInput in;
    in.bytes = file;
    in.sized = false;
    Reader r;
    ASSERT_TRUE(r.open(in));
    EXPECT_EQ(r.info().frames, UINT64_MAX);
    EXPECT_EQ(ADPCM_WavSeekFrame(r.get(), fact + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
    EXPECT_EQ(r.currentInfo().frames, fact);
    EXPECT_EQ(ADPCM_WavTellFrame(r.get()), 0u);
    ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), fact - 3), 0);
    EXPECT_EQ(r.read(10), slice(full, fact - 3, 3, 1));
    ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), 2), 0);
    EXPECT_EQ(r.read(3), slice(full, 2, 3, 1));
    // Without a fact count the end shows only where the data ends.
    const Bytes noFact = riffWave({fmtChunk(s.fmt), {"data", s.data, 0u}});
    CallbackInput in2;
    in2.bytes = noFact;
    in2.sized = false;
    Reader r2;
    ASSERT_TRUE(r2.open(in2));
    EXPECT_EQ(ADPCM_WavSeekFrame(r2.get(), full.size() + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
    EXPECT_EQ(ADPCM_WavSeekFrame(r2.get(), 10 * s.perBlock), ADPCM_WAV_ERR_SEEK_PAST_END);
    ASSERT_EQ(ADPCM_WavSeekFrame(r2.get(), full.size() - 1), 0);
    EXPECT_EQ(r2.read(10), slice(full, full.size() - 1, 1, 1));
    EXPECT_EQ(r2.currentInfo().frames, full.size());
}

TEST_P(ContainerRules, SeeksBeyondTheInputsEndFindWhereTheDataEnds) {
    // Seekable input of unknown size whose data chunk claims more than there
    // is, with or without a fact count in a block beyond the end. A seek
    // callback may land beyond the end of the input (as fseek does), so
    // nothing at a block's start, even at the claimed end of the data, does
    // not say the data ends there.
    struct Case {
        const char *name;
        std::size_t blocks, tail;
        uint32_t claimed, fact;  // fact 0: no fact chunk
        uint64_t frames;
    } cases[] = {
        {"ending in a cut block", 3, 100, 100000, 4 * 505 + 17, 1515 + 193},
        {"ending where the fact's block starts", 4, 0, 100000, 4 * 505 + 17, 2020},
        {"ending on a block, no fact", 4, 0, 100000, 0, 2020},
        {"ending in a cut block, no fact", 3, 100, 100000, 0, 1515 + 193},
        {"five blocks claimed, a fact beyond them", 3, 100, 5 * 256, 3000, 1515 + 193},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Stream s = makeStream(0x11, 1, 256, c.blocks, c.tail, 13);
        const std::vector<int16_t> full = oneCallDecode(s);
        ASSERT_EQ(full.size(), c.frames);
        std::vector<Chunk> chunks{fmtChunk(s.fmt), {"data", s.data, c.claimed}};
        if (c.fact != 0) chunks.insert(chunks.begin() + 1, factChunk(c.fact));
        const Bytes file = riffWave(chunks);
        for (uint64_t target : {uint64_t{5 * 505}, uint64_t{20 * 505}, c.frames, c.frames + 1}) {
            SCOPED_TRACE("target " + std::to_string(target));
            CallbackInput in;
            in.bytes = file;
            in.sized = false;
            Reader r;
            ASSERT_TRUE(r.open(in));
            const int32_t err = ADPCM_WavSeekFrame(r.get(), target);
            EXPECT_EQ(err, target <= c.frames ? ADPCM_WAV_OK : ADPCM_WAV_ERR_SEEK_PAST_END);
            if (err == ADPCM_WAV_OK) {
                EXPECT_TRUE(r.read(5).empty());
                ASSERT_EQ(ADPCM_WavSeekFrame(r.get(), 0), 0);
            }
            EXPECT_EQ(ADPCM_WavTellFrame(r.get()), 0u);
            EXPECT_EQ(r.read(SIZE_MAX, 700), full);
            const ADPCM_WavInfo after = r.currentInfo();
            EXPECT_EQ(after.frames, c.frames);
            EXPECT_EQ(after.dataBytes, s.data.size());
            EXPECT_EQ(static_cast<bool>(after.warnings & ADPCM_WAV_WARN_FACT_IGNORED), c.fact != 0);
            EXPECT_TRUE(after.warnings & ADPCM_WAV_WARN_CUT_SHORT);
        }
    }
}

// Microsoft ADPCM blocks whose predictors use custom coefficient pairs: the
// samples show whether the decoder got the real extra data.
Stream customPairStream(uint16_t channels) {
    Stream s = makeStream(2, channels, 256, 4, 0, 8u + channels);
    s.fmt.extra = msExtra(static_cast<uint16_t>(s.perBlock), {{300, -100}, {-5, 7}, {1024, 0}});
    for (std::size_t b = 0; b < 4; ++b)
        for (uint16_t c = 0; c < channels; ++c) s.data[b * 256 + c] = static_cast<uint8_t>(7 + (b + c) % 3);
    return s;
}

Bytes extensibleFmtBody(const FmtFields &f, uint16_t unionWord, const Bytes &afterGuid) {
    FmtFields ext = f;
    ext.tag = 0xFFFE;
    ext.extra.clear();
    putLe16(ext.extra, unionWord);
    putLe32(ext.extra, f.channels == 1 ? 4u : 3u);
    putLe16(ext.extra, f.tag);
    ext.extra.insert(ext.extra.end(), kGuidTail, kGuidTail + 14);
    ext.extra.insert(ext.extra.end(), afterGuid.begin(), afterGuid.end());
    return riffWave({fmtChunk(ext)});
}

TEST_P(ContainerRules, ExtensibleInBothLayoutsGivesTheDecoderTheRealExtraData) {
    for (uint16_t tag : {uint16_t{2}, uint16_t{0x11}}) {
        for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
            const Stream s = tag == 2 ? customPairStream(channels) : makeStream(tag, channels, 256, 4, 0, 9);
            const std::vector<int16_t> full = oneCallDecode(s);
            // Samples per block in the union word, the rest of the extra data after the GUID.
            const Bytes spbLayout(s.fmt.extra.begin() + 2, s.fmt.extra.end());
            struct Layout {
                const char *name;
                uint16_t unionWord;
                Bytes afterGuid;
            } layouts[] = {{"samples per block in the union word", static_cast<uint16_t>(s.perBlock), spbLayout},
                           {"ffmpeg's: valid bits, then the whole extra data", 4, s.fmt.extra}};
            for (const Layout &l : layouts) {
                SCOPED_TRACE(std::to_string(tag) + "/" + std::to_string(channels) + ": " + l.name);
                Bytes fmtOnly = extensibleFmtBody(s.fmt, l.unionWord, l.afterGuid);
                const Chunk fmt{"fmt ", Bytes(fmtOnly.begin() + 20, fmtOnly.end()), std::nullopt};
                Reader r;
                ASSERT_TRUE(r.openMemory(riffWave({fmt, {"data", s.data, std::nullopt}})))
                    << ADPCM_WavErrorText(r.error());
                const ADPCM_WavInfo &info = r.info();
                EXPECT_EQ(info.formatTag, tag);
                EXPECT_EQ(info.fileFormatTag, 0xFFFE);
                EXPECT_EQ(info.channelMask, channels == 1 ? 4u : 3u);
                EXPECT_EQ(info.declaredFramesPerBlock, s.perBlock);
                EXPECT_EQ(info.coefficientPairs, tag == 2 ? 10u : 0u);
                EXPECT_EQ(info.warnings, 0u);
                EXPECT_EQ(info.extraSize, s.fmt.extra.size());
                EXPECT_EQ(Bytes(info.extraData, info.extraData + s.fmt.extra.size()), s.fmt.extra);
                EXPECT_EQ(r.read(SIZE_MAX), full);
            }
        }
    }
    // The custom pairs matter: without them these blocks decode otherwise.
    Stream plain = customPairStream(1);
    const std::vector<int16_t> withPairs = oneCallDecode(plain);
    plain.fmt.extra = msExtra(static_cast<uint16_t>(plain.perBlock));
    EXPECT_NE(oneCallDecode(plain), withPairs);
}

// RF64: "RF64", a ds64 chunk with the 64-bit sizes and sample count, and
// 0xFFFFFFFF in the 32-bit fields, as ffmpeg and EBU Tech 3306 write it.
Bytes rf64File(const Stream &s, uint64_t dataSize, uint64_t sampleCount, bool withDs64 = true) {
    Chunk ds64{"ds64", {}, std::nullopt};
    putLe32(ds64.body, 0);  // RIFF size: not read
    putLe32(ds64.body, 0);
    putLe32(ds64.body, static_cast<uint32_t>(dataSize));
    putLe32(ds64.body, static_cast<uint32_t>(dataSize >> 32));
    putLe32(ds64.body, static_cast<uint32_t>(sampleCount));
    putLe32(ds64.body, static_cast<uint32_t>(sampleCount >> 32));
    putLe32(ds64.body, 0);  // no table
    std::vector<Chunk> chunks;
    if (withDs64) chunks.push_back(ds64);
    chunks.push_back(fmtChunk(s.fmt));
    chunks.push_back(factChunk(0xFFFFFFFFu));
    chunks.push_back({"data", s.data, 0xFFFFFFFFu});
    chunks.push_back({"LIST", Bytes(40, 'x'), std::nullopt});
    Bytes file = riffWave(chunks);
    std::copy_n("RF64", 4, file.begin());
    for (int i = 4; i < 8; ++i) file[static_cast<std::size_t>(i)] = 0xFF;
    return file;
}

TEST_P(ContainerRules, Rf64TakesItsSizesFromDs64) {
    const Stream s = makeStream(0x11, 2, 512, 3, 0, 10);
    const std::vector<int16_t> full = oneCallDecode(s);
    const uint64_t trimmed = 2 * s.perBlock + 100;
    for (Offer how : kOffers) {
        SCOPED_TRACE(nameOf(how));
        Opened o;
        ASSERT_TRUE(offer(o, rf64File(s, s.data.size(), trimmed), how)) << ADPCM_WavErrorText(o.reader.error());
        EXPECT_EQ(o.reader.info().container, ADPCM_WAV_CONTAINER_RF64);
        EXPECT_EQ(o.reader.info().dataBytesClaimed, s.data.size());
        EXPECT_EQ(o.reader.info().factFrames, trimmed);
        EXPECT_EQ(o.reader.info().frames, trimmed);
        EXPECT_EQ(o.reader.read(SIZE_MAX), slice(full, 0, trimmed, 2));  // the LIST after the data is not audio
    }
    Reader streamed;  // ds64 sizes still 0: a streaming writer
    ASSERT_TRUE(streamed.openMemory(rf64File(s, 0, 0)));
    EXPECT_TRUE(streamed.info().warnings & ADPCM_WAV_WARN_SIZE_UNKNOWN);
    Reader noDs64;
    EXPECT_FALSE(noDs64.openMemory(rf64File(s, s.data.size(), 0, false)));
    EXPECT_EQ(noDs64.error(), ADPCM_WAV_ERR_DS64);
}

// A ds64 data size near 2^64 (here 2^64 - 2) over a short file: no input
// holds that much, and an end offset or frame count worked out from it wraps.
// Every way of offering the file, with or without its size, decodes what is
// there and seeks within it.
TEST_P(ContainerRules, AnRf64DataSizeNoInputCanHoldIsCutToWhatIsThere) {
    const Stream s = makeStream(0x11, 2, 128, 5, 40, 12);  // 5 * 121 frames and a cut block of 33
    const std::vector<int16_t> full = oneCallDecode(s);
    struct Case {
        uint64_t sampleCount, frames;
        bool ignored;
    } cases[] = {{5 * 121 + 20, 5 * 121 + 20, false}, {2441, 5 * 121 + 33, true}};
    for (const Case &c : cases) {
        Bytes file = rf64File(s, 0xFFFFFFFFFFFFFFFEull, c.sampleCount);
        file.resize(file.size() - 48);       // the LIST chunk after the data would count as data
        for (int way = 0; way < 4; ++way) {  // memory, sized, seekable without a size, pipe
            SCOPED_TRACE(std::to_string(c.sampleCount) + ", way " + std::to_string(way));
            for (uint64_t target : {uint64_t{0}, uint64_t{289}, c.frames}) {
                Opened o;
                o.input.bytes = file;
                o.input.sized = way == 1;
                o.input.seekable = way != 3;
                o.input.largestRead = way == 3 ? 100 : 0;
                ASSERT_TRUE(way == 0 ? o.reader.openMemory(file) : o.reader.open(o.input));
                EXPECT_EQ(o.reader.info().dataBytesClaimed, 0xFFFFFFFFFFFFFFFEull);
                EXPECT_GE(o.reader.info().frames, c.frames);
                ASSERT_EQ(ADPCM_WavSeekFrame(o.reader.get(), target), ADPCM_WAV_OK);
                EXPECT_EQ(o.reader.read(SIZE_MAX, 100), slice(full, target, c.frames - target, 2));
                const ADPCM_WavInfo after = o.reader.currentInfo();
                EXPECT_EQ(after.frames, c.frames);
                EXPECT_EQ(after.dataBytes, s.data.size());
                EXPECT_TRUE(after.warnings & ADPCM_WAV_WARN_CUT_SHORT);
                EXPECT_EQ(static_cast<bool>(after.warnings & ADPCM_WAV_WARN_FACT_IGNORED), c.ignored);
                EXPECT_EQ(ADPCM_WavSeekFrame(o.reader.get(), c.frames + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
            }
        }
    }
}

}  // namespace

namespace {

// Files where the fact count can only be judged once the data shows where
// it ends: every way of offering them gives what memory gives.
TEST_P(ContainerRules, TheFactRuleAgreesHoweverTheFileIsOffered) {
    struct Case {
        const char *name;
        std::size_t blocks, tail;         // data present: whole 256-byte blocks and a tail
        std::optional<uint32_t> claimed;  // the data chunk's size field
        uint32_t fact;
        uint64_t frames;
        bool ignored;
    } cases[] = {
        // A download cut 100 bytes into the fourth block; the fact count falls inside what is there.
        {"cut, fact inside the cut block", 3, 100, 100000u, 1515 + 150, 1515 + 150, false},
        {"cut, fact beyond the cut block", 3, 100, 100000u, 1515 + 300, 1515 + 193, true},
        {"cut, fact in an earlier block", 3, 100, 100000u, 700, 1515 + 193, true},
        // Two bytes after the last block: no header, no frame, not a block.
        {"an incomplete header after the last block", 4, 2, std::nullopt, 2020 - 5, 2020 - 5, false},
        {"the same, streaming size", 4, 2, 0xFFFFFFFFu, 2020 - 5, 2020 - 5, false},
        {"a whole header after the last block", 4, 4, 0xFFFFFFFFu, 2020 - 5, 2021, true},
    };
    for (const Case &c : cases) {
        const Stream s = makeStream(0x11, 1, 256, c.blocks, c.tail, 11);
        const std::vector<int16_t> full = oneCallDecode(s);
        const Bytes file = riffWave({fmtChunk(s.fmt), factChunk(c.fact), {"data", s.data, c.claimed}});
        for (Offer how : kOffers) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(how));
            Opened o;
            ASSERT_TRUE(offer(o, file, how));
            EXPECT_EQ(o.reader.read(SIZE_MAX, 1000), slice(full, 0, c.frames, 1));
            const ADPCM_WavInfo after = o.reader.currentInfo();
            EXPECT_EQ(after.frames, c.frames);
            EXPECT_EQ(static_cast<bool>(after.warnings & ADPCM_WAV_WARN_FACT_IGNORED), c.ignored);
            // A seek just past the end, from the start of the stream and from
            // inside the block the count falls in.
            for (uint64_t from : {uint64_t{0}, uint64_t{3 * 505 + 1}}) {
                Opened again;
                ASSERT_TRUE(offer(again, file, how));
                ASSERT_EQ(ADPCM_WavSeekFrame(again.reader.get(), std::min<uint64_t>(from, c.frames)), 0);
                EXPECT_EQ(ADPCM_WavSeekFrame(again.reader.get(), c.frames + 1), ADPCM_WAV_ERR_SEEK_PAST_END);
                if (how != Offer::Pipe)
                    EXPECT_EQ(again.reader.read(2), slice(full, std::min<uint64_t>(from, c.frames), 2, 1));
                EXPECT_EQ(again.reader.currentInfo().frames, c.frames);
            }
        }
    }
}

TEST_P(ContainerRules, ACutShortBlockAlignStillCountsItsFrames) {
    // What whole and cut blocks decode to, for each layout.
    struct Case {
        uint16_t tag, channels, blockAlign;
        std::size_t blocks, tail;
        uint64_t frames;
    } cases[] = {
        {0x11, 1, 256, 1, 0, 505},       {0x11, 1, 256, 2, 3, 1010},       {0x11, 1, 256, 2, 10, 1010 + 13},
        {0x11, 2, 2048, 1, 0, 2041},     {0x11, 2, 32, 1, 15, 25 + 1},     {0x11, 2, 32, 1, 16, 25 + 9},
        {0x02, 1, 256, 1, 0, 500},       {0x02, 1, 256, 1, 6, 500},        {0x02, 1, 256, 1, 9, 500 + 6},
        {0x02, 2, 1024, 2, 0, 2 * 1012}, {0x02, 2, 1024, 1, 20, 1012 + 8}, {0x11, 1, 5, 3, 0, 3 * 3},
        {0x11, 2, 16, 2, 0, 2 * 9},      {0x02, 1, 8, 2, 0, 2 * 4},        {0x02, 2, 15, 2, 0, 2 * 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + "/" + std::to_string(c.channels) + "/" + std::to_string(c.blockAlign) +
                     " +" + std::to_string(c.tail));
        const Stream s = makeStream(c.tag, c.channels, c.blockAlign, c.blocks, c.tail, 12);
        Reader r;
        ASSERT_TRUE(r.openMemory(plainFile(s))) << ADPCM_WavErrorText(r.error());
        EXPECT_EQ(r.info().frames, c.frames);
        EXPECT_EQ(r.read(SIZE_MAX).size(), c.frames * c.channels);
    }
    // Block aligns that are not a header and whole data units never end.
    const std::pair<LayoutFields, bool> aligns[] = {
        {{0x11, 1, 4}, false}, {{0x11, 1, 5}, true},   {{0x11, 2, 8}, false},
        {{0x11, 2, 16}, true}, {{0x11, 2, 20}, false}, {{0x02, 1, 7}, false},
        {{0x02, 1, 8}, true},  {{0x02, 2, 14}, false}, {{0x02, 2, 15}, true},
    };
    for (const auto &[l, ok] : aligns) {
        FmtFields f;
        f.tag = l.tag;
        f.channels = l.channels;
        f.blockAlign = l.blockAlign;
        Reader r;
        EXPECT_EQ(r.openMemory(riffWave({fmtChunk(f), {"data", Bytes(64, 0), std::nullopt}})), ok)
            << l.tag << " " << l.channels << " " << l.blockAlign;
        if (!ok) EXPECT_EQ(r.error(), ADPCM_WAV_ERR_BLOCK_ALIGN);
    }
}

TEST_P(ContainerRules, ExtraDataBeyondTheChunkIsCut) {
    // cbSize 64, but the fmt chunk ends after its 18 bytes.
    Chunk fmt = fmtChunk({});
    fmt.body[16] = 0x40;
    Reader r;
    ASSERT_TRUE(r.openMemory(riffWave({fmt, {"data", Bytes(256, 0), std::nullopt}})));
    EXPECT_EQ(r.info().extraSize, 0u);
    EXPECT_EQ(r.info().declaredFramesPerBlock, 0u);
    EXPECT_EQ(r.info().frames, 505u);
}

ADPCMDEC_AT_EACH_READER_SIZE(ContainerRules);

}  // namespace
