// SPDX-License-Identifier: MIT
// What the reader refuses, with which code and words; what a host still
// learns about a format it cannot decode; failing callbacks; and that no
// byte past the end of a memory input is touched.
#include <gtest/gtest.h>

#include <set>

#include "../robustness/guarded_memory.h"
#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

// The 64 data bytes come last, so the data chunk's size field is always the four bytes at size() -
// 68. The RF64 case below patches it there, so a change to the data length or a chunk added after
// it must be matched there.
Bytes withFmt(const FmtFields &f) { return riffWave({fmtChunk(f), {"data", Bytes(64, 0), std::nullopt}}); }

// Nothing is checked here, so the tests can ask for headers no writer should make, such as 0
// channels or a block align of 0. The extra bytes keep their default; extensible() appends its own
// to them.
FmtFields fmtWith(uint16_t tag, uint16_t channels, uint16_t blockAlign, uint16_t bits, uint32_t rate = 8000) {
    FmtFields f;
    f.tag = tag;
    f.channels = channels;
    f.blockAlign = blockAlign;
    f.bits = bits;
    f.rate = rate;
    return f;
}

// Builds the 22 extra bytes of an extensible fmt chunk: 2 for the frames per block, 4 for the next
// field, 2 for the sub-format tag and 14 for the rest of the GUID. The 505 fits a mono IMA block
// of 256 bytes: 1 + (256 - 4) * 2. With standardGuid false only the last GUID byte differs, so a
// reader has to compare all of it to refuse the file.
Bytes extensible(uint16_t sub, bool standardGuid = true, std::size_t cbSize = 22) {
    FmtFields f = fmtWith(0xFFFE, 1, 256, 4);
    putLe16(f.extra, 505);
    putLe32(f.extra, 4);
    putLe16(f.extra, sub);
    const uint8_t tail[14] = {0, 0, 0,    0, 0x10, 0,    0x80,
                              0, 0, 0xAA, 0, 0x38, 0x9B, standardGuid ? uint8_t{0x71} : uint8_t{0x72}};
    f.extra.insert(f.extra.end(), tail, tail + 14);
    // A cbSize of 10 keeps the first three fields and two bytes of the GUID tail, which leaves the
    // sub-format tag present but the GUID incomplete.
    f.extra.resize(cbSize);
    return withFmt(f);
}

// One file that must not open, and the code it must give. A null text means that only the code is
// compared.
struct Refusal {
    const char *name;
    Bytes file;
    int32_t error;
    const char *text;
};

TEST(Refusals, EachHasItsCodeAndText) {
    // The form type stands at offset 8, after the four letters RIFF and the 4-byte size, so this
    // file differs from a good one in that type alone.
    Bytes riffNoWave = withFmt(fmtWith(0x11, 1, 256, 4));
    std::copy_n("AVI ", 4, riffNoWave.begin() + 8);
    Bytes rifx = withFmt(fmtWith(0x11, 1, 256, 4));
    std::copy_n("RIFX", 4, rifx.begin());
    // With no data chunk the fmt body ends the file, so dropping 4 bytes cuts into the body while
    // its header still claims the full size.
    Bytes cutFmt = riffWave({fmtChunk({})});
    cutFmt.resize(cutFmt.size() - 4);
    // A fact body is a 4-byte count; two of its bytes are left.
    Bytes cutFact = riffWave({fmtChunk({}), factChunk(5)});
    cutFact.resize(cutFact.size() - 2);
    Bytes rf64NoDs64 = withFmt(fmtWith(0x11, 1, 256, 4));
    std::copy_n("RF64", 4, rf64NoDs64.begin());
    rf64NoDs64[rf64NoDs64.size() - 64 - 4] = 0xFF;  // data size 0xFFFFFFFF: only ds64 could tell
    for (std::size_t i = 0; i < 4; ++i) rf64NoDs64[rf64NoDs64.size() - 64 - 4 + i] = 0xFF;
    // The oversized chunk comes before any fmt chunk, so the reader must stop at its size and not
    // go on to report a missing fmt.
    Bytes rf64Big = riffWave({{"LIST", Bytes(4, 0), 0xFFFFFFFFu}});
    std::copy_n("RF64", 4, rf64Big.begin());

    // Where two codes could fit, a row fixes which one wins: data ahead of fmt is not reported as
    // a missing fmt. The text row is 12 bytes, as long as a RIFF header, so its content and not
    // its length gets it refused. In the last row, a stereo IMA block of 20 bytes has 12 left
    // after its 8-byte header, which is not a multiple of the 8-byte data unit.
    const std::vector<Refusal> cases = {
        {"empty", {}, ADPCM_WAV_ERR_NOT_WAVE, "not a RIFF WAVE file"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, ADPCM_WAV_ERR_NOT_WAVE, nullptr},
        {"avi", riffNoWave, ADPCM_WAV_ERR_NOT_WAVE, nullptr},
        {"rifx", rifx, ADPCM_WAV_ERR_NOT_WAVE, nullptr},
        {"only the RIFF header", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, ADPCM_WAV_ERR_NO_FMT,
         "no fmt chunk"},
        {"data before fmt", riffWave({{"data", Bytes(8, 0), std::nullopt}, fmtChunk({})}), ADPCM_WAV_ERR_FMT_AFTER_DATA,
         "no fmt chunk before the data chunk"},
        {"no data", riffWave({fmtChunk({}), {"LIST", Bytes(6, 0), std::nullopt}}), ADPCM_WAV_ERR_NO_DATA,
         "no data chunk"},
        {"fmt cut", cutFmt, ADPCM_WAV_ERR_FMT_CUT, "fmt chunk is cut short"},
        {"fmt short", riffWave({{"fmt ", Bytes(14, 0), std::nullopt}, {"data", Bytes(8, 0), std::nullopt}}),
         ADPCM_WAV_ERR_FMT_SHORT, "fmt chunk is too short"},
        {"fact cut", cutFact, ADPCM_WAV_ERR_FACT_CUT, "fact chunk is cut short"},
        {"RF64 without ds64", rf64NoDs64, ADPCM_WAV_ERR_DS64, "RF64 file without a usable ds64 chunk"},
        {"RF64 chunk sized by the ds64 table", rf64Big, ADPCM_WAV_ERR_CHUNK_SIZE, nullptr},
        {"extensible short", extensible(0x11, true, 10), ADPCM_WAV_ERR_EXTENSIBLE_SHORT,
         "WAVE_FORMAT_EXTENSIBLE fmt chunk is too short"},
        {"extensible GUID", extensible(0x11, false), ADPCM_WAV_ERR_EXTENSIBLE_GUID,
         "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format"},
        {"pcm", withFmt(fmtWith(1, 1, 2, 16)), ADPCM_WAV_ERR_FORMAT,
         "format not supported (only Microsoft ADPCM and IMA ADPCM)"},
        {"extensible pcm", extensible(1), ADPCM_WAV_ERR_FORMAT, nullptr},
        {"bits 3", withFmt(fmtWith(0x11, 1, 256, 3)), ADPCM_WAV_ERR_BITS, "bits per sample not supported (only 4)"},
        {"channels 6", withFmt(fmtWith(2, 6, 1536, 4)), ADPCM_WAV_ERR_CHANNELS,
         "channel count not supported (only 1 or 2)"},
        {"channels 0", withFmt(fmtWith(0x11, 0, 256, 4)), ADPCM_WAV_ERR_CHANNELS, nullptr},
        {"block align 0", withFmt(fmtWith(0x11, 1, 0, 4)), ADPCM_WAV_ERR_BLOCK_ALIGN_ZERO, "block align is 0"},
        {"rate 0", withFmt(fmtWith(0x11, 1, 256, 4, 0)), ADPCM_WAV_ERR_SAMPLE_RATE_ZERO, "sample rate is 0"},
        {"MS mono align 7", withFmt(fmtWith(2, 1, 7, 4)), ADPCM_WAV_ERR_BLOCK_ALIGN,
         "block align does not hold a block header and whole data units"},
        {"IMA stereo align 20", withFmt(fmtWith(0x11, 2, 20, 4)), ADPCM_WAV_ERR_BLOCK_ALIGN, nullptr},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways of opening must refuse the file with the same code.
        for (bool callbacks : {false, true}) {
            Reader r;
            CallbackInput in;
            in.bytes = c.file;
            EXPECT_FALSE(callbacks ? r.open(in) : r.openMemory(c.file));
            EXPECT_EQ(r.error(), c.error) << ADPCM_WavErrorText(r.error());
        }
        if (c.text != nullptr) EXPECT_STREQ(ADPCM_WavErrorText(c.error), c.text);
    }
    // The set drops duplicates, so two codes sharing their words would leave it smaller than the
    // number of codes from 0 up.
    std::set<std::string> texts;
    for (int32_t e = 0; e <= ADPCM_WAV_ERR_CHUNK_SIZE; ++e) texts.insert(ADPCM_WavErrorText(e));
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(ADPCM_WAV_ERR_CHUNK_SIZE) + 1) << "every code has its own text";
    EXPECT_STREQ(ADPCM_WavErrorText(-1), "unknown error");
    EXPECT_STREQ(ADPCM_WavErrorText(1000), "unknown error");
}

TEST(Refusals, AFormatItCannotDecodeIsStillDescribed) {
    // 16-bit stereo PCM, 1000 frames, behind a fact chunk and a LIST.
    FmtFields pcm = fmtWith(1, 2, 4, 16, 44100);
    // The LIST body has an odd size, which RIFF pads to an even one; a reader that skipped just 9
    // bytes would look for the data chunk one byte too early.
    const Bytes file =
        riffWave({fmtChunk(pcm), {"LIST", Bytes(9, 0), std::nullopt}, {"data", Bytes(4000, 1), std::nullopt}});
    Reader r;
    ASSERT_FALSE(r.openMemory(file));
    EXPECT_EQ(r.error(), ADPCM_WAV_ERR_FORMAT);
    const ADPCM_WavInfo &info = r.info();
    EXPECT_EQ(info.formatTag, 1u);
    EXPECT_EQ(info.fileFormatTag, 1u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.blockAlign, 4u);
    EXPECT_EQ(info.bitsPerSample, 16u);
    EXPECT_EQ(info.dataBytes, 4000u);
    // 4000 data bytes in blocks of 4 bytes, one frame each.
    EXPECT_EQ(info.frames, 1000u);
    EXPECT_STREQ(ADPCM_WavFormatName(info.formatTag), "PCM");

    Reader ext;
    ASSERT_FALSE(ext.openMemory(extensible(3)));
    // For an extensible file the two tags differ: formatTag is the sub-format, fileFormatTag what
    // the fmt chunk itself says. In the plain PCM file above both are 1.
    EXPECT_EQ(ext.info().formatTag, 3u);
    EXPECT_EQ(ext.info().fileFormatTag, 0xFFFEu);
    EXPECT_STREQ(ADPCM_WavFormatName(0x55), "MPEG layer 3");
    EXPECT_STREQ(ADPCM_WavFormatName(0x11), "IMA ADPCM");
    EXPECT_STREQ(ADPCM_WavFormatName(0x1234), "unknown format");

    Reader mp3;
    ASSERT_FALSE(mp3.openMemory(withFmt(fmtWith(0x55, 2, 1, 0))));
    EXPECT_EQ(mp3.info().formatTag, 0x55u);
    // Dividing the 64 data bytes by the block align of 1 would give a false count of 64, so the
    // largest value stands for an unknown one.
    EXPECT_EQ(mp3.info().frames, UINT64_MAX);  // frames of varying size
}

TEST(Refusals, BadArguments) {
    const Stream s = makeStream(0x11, 1, 256, 2, 0, 1);
    const Bytes file = plainFile(s);
    // The elements are 64-bit integers to give the memory their alignment. The 16 spare bytes
    // leave room for the open one byte further on, which is then refused for its alignment and not
    // for want of space.
    std::vector<uint64_t> mem((ADPCM_WavGetReaderSize() + 16) / 8);
    int32_t error = 0;
    EXPECT_EQ(ADPCM_WavOpenMemory(nullptr, file.data(), file.size(), nullptr, &error), nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_ARGUMENT);
    // Cleared so that the next check cannot pass on the code left by the call before.
    error = 0;
    EXPECT_EQ(
        ADPCM_WavOpenMemory(reinterpret_cast<uint8_t *>(mem.data()) + 1, file.data(), file.size(), nullptr, &error),
        nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_ARGUMENT);
    // Memory aligned for a pointer and a 64-bit integer, as the header asks,
    // and for nothing larger, is enough.
    {
        // The loop below looks for an address that is a multiple of kAsked but not of twice that:
        // with 8, one that leaves 8 when divided by 16. It moves fewer than 2 * kAsked bytes,
        // which the 64 spare bytes of room cover.
        constexpr std::size_t kAsked = alignof(void *) > alignof(uint64_t) ? alignof(void *) : alignof(uint64_t);
        std::vector<uint64_t> room((ADPCM_WavGetReaderSize() + 64) / 8);
        auto *at = reinterpret_cast<uint8_t *>(room.data());
        while (reinterpret_cast<uintptr_t>(at) % (2 * kAsked) != kAsked) ++at;
        ADPCM_WavReader *r = ADPCM_WavOpenMemory(at, file.data(), file.size(), nullptr, &error);
        ASSERT_NE(r, nullptr) << ADPCM_WavErrorText(error);
        // The variable still held the argument error, so this also shows that a successful open
        // writes 0.
        EXPECT_EQ(error, 0);
        int16_t pcm[8];
        EXPECT_EQ(ADPCM_WavReadFrames(r, pcm, 8), 8u);
    }
    EXPECT_EQ(ADPCM_WavOpenMemory(mem.data(), nullptr, 10, nullptr, &error), nullptr);
    EXPECT_EQ(ADPCM_WavOpen(mem.data(), nullptr, nullptr, &error), nullptr);
    // All callbacks are null here, and a reader cannot do without read.
    ADPCM_WavIO io{};
    EXPECT_EQ(ADPCM_WavOpen(mem.data(), &io, nullptr, &error), nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_ARGUMENT);
    // A refused open leaves no reader behind; the calls on it refuse too.
    auto *notOpen = reinterpret_cast<ADPCM_WavReader *>(mem.data());
    int16_t pcm[4];
    // Each call refuses in its own way: no frames, an error code, or UINT64_MAX for a position,
    // which has no room for a code.
    EXPECT_EQ(ADPCM_WavReadFrames(notOpen, pcm, 1), 0u);
    EXPECT_EQ(ADPCM_WavSeekFrame(notOpen, 0), ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavLastError(nullptr), ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavTellFrame(nullptr), UINT64_MAX);
    ADPCM_WavInfo info;
    EXPECT_EQ(ADPCM_WavGetInfo(notOpen, &info), ADPCM_WAV_ERR_ARGUMENT);
    // Opening with no info and no error pointer is fine.
    ADPCM_WavReader *r = ADPCM_WavOpenMemory(mem.data(), file.data(), file.size(), nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ADPCM_WavReadFrames(r, nullptr, 4), 0u);
    EXPECT_EQ(ADPCM_WavLastError(r), ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavReadFrames(r, pcm, 0), 0u);
    // The tests below size their memory as this value divided by 8, which loses nothing only while
    // it is a multiple of 8.
    EXPECT_EQ(ADPCM_WavGetReaderSize() % 16, 0u);
}

TEST(Refusals, FailingCallbacks) {
    const Stream s = makeStream(2, 1, 256, 8, 0, 2);
    const Bytes file = plainFile(s);
    const std::vector<int16_t> full = oneCallDecode(s);
    // A read error inside the header, then one inside the data.
    CallbackInput early;
    early.bytes = file;
    early.failReadsFrom = 0;
    Reader r1;
    EXPECT_FALSE(r1.open(early));
    EXPECT_EQ(r1.error(), ADPCM_WAV_ERR_READ);

    CallbackInput late;
    late.bytes = file;
    late.largestRead = 500;
    // The data is 8 blocks of 256 bytes, 2048 in all, so the failure comes after the header and
    // before the last block: the open succeeds and a read meets the error.
    late.failReadsFrom = 1500;
    Reader r2;
    ASSERT_TRUE(r2.open(late));
    const std::vector<int16_t> got = r2.read(SIZE_MAX);
    EXPECT_LT(got.size(), full.size());
    // How many frames come out before the error is left open, but those that do must be the right
    // ones from the start. The error code below is what tells this short read from the end of the
    // stream.
    EXPECT_EQ(got, slice(full, 0, got.size(), 1));
    EXPECT_EQ(ADPCM_WavLastError(r2.get()), ADPCM_WAV_ERR_READ);
    EXPECT_STREQ(ADPCM_WavErrorText(ADPCM_WAV_ERR_READ), "the input could not be read");

    // A read that claims more than it was asked for is an error, not trusted.
    struct Liar {
        static size_t read(void *, void *, size_t n) { return n + 1; }
    };
    ADPCM_WavIO io{};
    // Only read is set. The expected code is a read error and not an argument error, so the
    // missing seek is accepted and the false count is caught while the header is read.
    io.read = &Liar::read;
    std::vector<uint64_t> mem(ADPCM_WavGetReaderSize() / 8);
    int32_t error = 0;
    EXPECT_EQ(ADPCM_WavOpen(mem.data(), &io, nullptr, &error), nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_READ);

    // A seek callback that fails: the reader stays where it was.
    const Stream big = makeStream(2, 1, 256, 400, 0, 4);
    // A block gives (256 - 7) * 2 + 2 = 500 frames, so there are 200000. The stream is mono, which
    // lets size() serve as a frame count below.
    const std::vector<int16_t> bigFull = oneCallDecode(big);
    struct NoSeek {
        static int seek(void *, uint64_t) { return -1; }
    };
    CallbackInput in;
    in.bytes = plainFile(big);
    ADPCM_WavIO failing = in.io();
    failing.seek = &NoSeek::seek;
    std::vector<uint64_t> mem2(ADPCM_WavGetReaderSize() / 8);
    ADPCM_WavReader *r3 = ADPCM_WavOpen(mem2.data(), &failing, nullptr, &error);
    ASSERT_NE(r3, nullptr);
    int16_t pcm[600];
    ASSERT_EQ(ADPCM_WavReadFrames(r3, pcm, 600), 600u);
    // Frame 199995 is far beyond the bytes read so far, so the reader has to call the failing
    // callback.
    EXPECT_EQ(ADPCM_WavSeekFrame(r3, bigFull.size() - 5), ADPCM_WAV_ERR_SEEK);
    EXPECT_EQ(ADPCM_WavTellFrame(r3), 600u);
    ASSERT_EQ(ADPCM_WavReadFrames(r3, pcm, 3), 3u);
    // Frame 600 is 100 frames into the second block. Reading on from there shows that the failed
    // seek upset neither the position nor the decoding.
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 3), slice(bigFull, 600, 3, 1));
    // Seeks that the bytes still buffered serve need no callback.
    EXPECT_EQ(ADPCM_WavSeekFrame(r3, 10), 0);
    // Frame 10 is inside the first block, behind the current one, so the right samples show that
    // the block was taken up again from buffered bytes.
    ASSERT_EQ(ADPCM_WavReadFrames(r3, pcm, 3), 3u);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 3), slice(bigFull, 10, 3, 1));
}

TEST(Refusals, NothingPastTheEndOfAMemoryInputIsRead) {
    if (!robustness::kGuardPagesAvailable) GTEST_SKIP() << "no guard pages on this system";
    const Stream s = makeStream(0x11, 2, 512, 3, 77, 3);
    const Bytes whole = riffWave({fmtChunk(s.fmt), factChunk(1000), {"data", s.data, std::nullopt}});
    // Every cut of the file, from nothing to all of it, against a guard page.
    for (std::size_t n = 0; n <= whole.size(); n += (n < 120 ? 1 : 97)) {
        // Cuts go byte by byte up to 120, which covers the headers and the start of the data, then
        // in steps of 97, which land at differing places within the 512-byte blocks.
        SCOPED_TRACE(n);
        // A read past the last byte hits the guard page and ends the process, so the test needs no
        // expectation for it.
        robustness::GuardedBytes bytes(n, robustness::GuardAt::End);
        ASSERT_TRUE(bytes.ok());
        // An empty input may have no valid pointer, which memcpy requires even for 0 bytes.
        if (n > 0) std::memcpy(bytes.data(), whole.data(), n);
        std::vector<uint64_t> mem(ADPCM_WavGetReaderSize() / 8);
        ADPCM_WavReader *r = ADPCM_WavOpenMemory(mem.data(), bytes.data(), n, nullptr, nullptr);
        // A refusal is a fine outcome for a cut in the headers; the open has already done its
        // reading against the guard page.
        if (r == nullptr) continue;
        std::vector<int16_t> pcm(3000);
        while (ADPCM_WavReadFrames(r, pcm.data(), 1000) == 1000) {
        }
        // The result is not checked, since a short cut holds fewer than 700 frames and refuses the
        // seek. What counts is that seeking and reading again stay inside the input too.
        ADPCM_WavSeekFrame(r, 700);
        ADPCM_WavReadFrames(r, pcm.data(), 1000);
    }
}

}  // namespace
