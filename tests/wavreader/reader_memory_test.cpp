// SPDX-License-Identifier: MIT
// Readers in memory of the caller's choosing: the sizes asked for, the
// largest window that fits, refusals of too little memory, memory a reader
// never writes past, and a reader that still works when its memory is
// copied elsewhere (it holds no pointer into itself).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

TEST(ReaderMemory, SizesForEachWindow) {
    EXPECT_EQ(ADPCM_WavGetReaderSizeFor(0), ADPCM_WavGetReaderSize());
    EXPECT_EQ(ADPCM_WavGetReaderSizeFor(1), ADPCM_WavGetReaderSizeFor(ADPCM_WAV_SMALLEST_WINDOW));
    EXPECT_LE(ADPCM_WavGetReaderSizeFor(1), 2048u) << "the smallest reader, decoder state included";
    EXPECT_LT(smallestMemoryReader(), ADPCM_WavGetReaderSizeFor(1));
    uint32_t last = 0;
    for (uint32_t window : {1u, 128u, 129u, 500u, 4096u, 65535u + 16u, 1u << 20}) {
        const uint32_t size = ADPCM_WavGetReaderSizeFor(window);
        EXPECT_EQ(size % 16, 0u) << window;
        EXPECT_GE(size, last) << window;
        EXPECT_GE(size, window) << window;
        last = size;
    }
    EXPECT_EQ(ADPCM_WavGetReaderSizeFor(UINT32_MAX), 0u) << "beyond 32 bits";
}

TEST(ReaderMemory, TheLargestWindowThatFitsIsTaken) {
    // A window shows in the reads it asks for: the first fills all of it.
    const Stream s = makeStream(0x11, 1, 256, 40, 0, 1);
    const Bytes file = plainFile(s);
    for (uint32_t window : {128u, 300u, 1000u, 5000u}) {
        for (uint32_t extra : {0u, 15u, 200u}) {
            SCOPED_TRACE(std::to_string(window) + " + " + std::to_string(extra));
            const uint32_t memSize = ADPCM_WavGetReaderSizeFor(window) + extra;
            std::vector<uint64_t> mem(memSize / 8 + 1);
            CallbackInput in;
            in.bytes = file;
            const ADPCM_WavIO io = in.io();
            int32_t error = -1;
            ADPCM_WavReader *r = ADPCM_WavOpenIn(mem.data(), memSize, &io, nullptr, &error);
            ASSERT_NE(r, nullptr) << ADPCM_WavErrorText(error);
            // Sizes are whole multiples of 16: the window takes the rounding.
            EXPECT_GE(in.largestAsked, window);
            EXPECT_LT(in.largestAsked, window + extra + 16);
            if (extra >= 200) EXPECT_GT(in.largestAsked, window + 50);  // the stage takes its share
        }
    }
}

TEST(ReaderMemory, TooLittleMemoryIsRefused) {
    const Stream s = makeStream(2, 2, 512, 3, 0, 2);
    const Bytes file = plainFile(s);
    std::vector<uint64_t> mem(ADPCM_WavGetReaderSize() / 8);
    CallbackInput in;
    in.bytes = file;
    const ADPCM_WavIO io = in.io();
    int32_t error = -1;
    const uint32_t smallest = ADPCM_WavGetReaderSizeFor(1);
    for (uint32_t memSize : {0u, 4u, 100u, smallest - 1}) {
        error = -1;
        EXPECT_EQ(ADPCM_WavOpenIn(mem.data(), memSize, &io, nullptr, &error), nullptr) << memSize;
        EXPECT_EQ(error, ADPCM_WAV_ERR_MEMORY) << memSize;
    }
    EXPECT_EQ(in.reads, 0u) << "refused before anything is read";
    error = -1;
    EXPECT_EQ(ADPCM_WavOpenMemoryIn(mem.data(), smallestMemoryReader() - 1, file.data(), file.size(), nullptr, &error),
              nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_MEMORY);
    EXPECT_STREQ(
        ADPCM_WavErrorText(ADPCM_WAV_ERR_MEMORY),
        "too little memory for the reader (or, where the input can neither seek nor tell its size, for one block)");
    // The smallest sizes work; a bad argument is still that, whatever the size.
    EXPECT_NE(ADPCM_WavOpenIn(mem.data(), smallest, &io, nullptr, &error), nullptr) << ADPCM_WavErrorText(error);
    EXPECT_NE(ADPCM_WavOpenMemoryIn(mem.data(), smallestMemoryReader(), file.data(), file.size(), nullptr, &error),
              nullptr);
    EXPECT_EQ(ADPCM_WavOpenIn(mem.data(), 10, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavOpenIn(reinterpret_cast<uint8_t *>(mem.data()) + 1, smallest, &io, nullptr, &error), nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_ARGUMENT);
    // A refused open leaves no reader behind in memory that held one.
    ASSERT_NE(ADPCM_WavOpenMemoryIn(mem.data(), smallestMemoryReader(), file.data(), file.size(), nullptr, &error),
              nullptr);
    EXPECT_EQ(ADPCM_WavOpenMemoryIn(mem.data(), 100, file.data(), file.size(), nullptr, &error), nullptr);
    EXPECT_EQ(ADPCM_WavTellFrame(reinterpret_cast<ADPCM_WavReader *>(mem.data())), UINT64_MAX);
}

TEST(ReaderMemory, APipeWithAFactCountNeedsABlockOfWindow) {
    // Data of unknown length through input that can neither seek nor tell
    // its size: the fact count is settled by holding its block and the next
    // header. A smaller window is refused once the header is read, with
    // what the header says; one of the size named works, as does the
    // smallest with a seek callback.
    const Stream s = makeStream(0x11, 2, 2048, 4, 300, 3);
    const std::vector<int16_t> full = oneCallDecode(s);
    const uint64_t fact = 4 * s.perBlock + 100;  // inside the cut last block
    const Bytes file = riffWave({fmtChunk(s.fmt), factChunk(static_cast<uint32_t>(fact)), {"data", s.data, 0u}});
    std::vector<uint64_t> mem(ADPCM_WavGetReaderSize() / 8);
    CallbackInput pipe;
    pipe.bytes = file;
    pipe.seekable = pipe.sized = false;
    ADPCM_WavIO io = pipe.io();
    ADPCM_WavInfo info{};
    int32_t error = -1;
    EXPECT_EQ(ADPCM_WavOpenIn(mem.data(), ADPCM_WavGetReaderSizeFor(2048), &io, &info, &error), nullptr);
    EXPECT_EQ(error, ADPCM_WAV_ERR_MEMORY);
    EXPECT_EQ(info.blockAlign, 2048u);
    EXPECT_EQ(info.factFrames, fact);
    for (const bool seekable : {false, true}) {
        CallbackInput in;
        in.bytes = file;
        in.sized = false;
        in.seekable = seekable;
        io = in.io();
        const uint32_t memSize = ADPCM_WavGetReaderSizeFor(seekable ? 1 : info.blockAlign + 16u);
        ADPCM_WavReader *r = ADPCM_WavOpenIn(mem.data(), memSize, &io, nullptr, &error);
        ASSERT_NE(r, nullptr) << ADPCM_WavErrorText(error);
        std::vector<int16_t> got(full.size() + 2);
        EXPECT_EQ(ADPCM_WavReadFrames(r, got.data(), full.size()), fact);
        got.resize(fact * 2);
        EXPECT_EQ(got, slice(full, 0, fact, 2));
    }
}

TEST(ReaderMemory, ASeekBackThatFailsIsTriedAgain) {
    // The smallest reader settles a fact count on seekable input of unknown
    // size by reading on through the block and seeking back. When that seek
    // fails, the read fails, and the next one seeks again and reads on from
    // where the first stopped.
    const Stream s = makeStream(0x11, 1, 256, 7, 0, 6);  // the last block, longer than the window
    const std::vector<int16_t> full = oneCallDecode(s);
    const uint64_t fact = 6 * s.perBlock + 50;
    const Bytes file = riffWave({fmtChunk(s.fmt), factChunk(static_cast<uint32_t>(fact)), {"data", s.data, 0u}});
    std::vector<uint64_t> mem(ADPCM_WavGetReaderSizeFor(1) / 8);
    CallbackInput in;
    in.bytes = file;
    in.sized = false;
    const ADPCM_WavIO io = in.io();
    ADPCM_WavReader *r = ADPCM_WavOpenIn(mem.data(), ADPCM_WavGetReaderSizeFor(1), &io, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    in.failingSeeks = 1;
    std::vector<int16_t> pcm(full.size() + 8);
    const std::size_t first = ADPCM_WavReadFrames(r, pcm.data(), full.size());
    EXPECT_EQ(ADPCM_WavLastError(r), ADPCM_WAV_ERR_SEEK);
    EXPECT_EQ(ADPCM_WavTellFrame(r), first);
    EXPECT_EQ(in.failingSeeks, 0);
    const std::size_t rest = ADPCM_WavReadFrames(r, pcm.data() + first, full.size());
    EXPECT_EQ(ADPCM_WavLastError(r), ADPCM_WAV_OK);
    EXPECT_EQ(first + rest, fact);
    pcm.resize(fact);
    EXPECT_EQ(pcm, slice(full, 0, fact, 1));
}

// Runs reads and seeks over `file` in a reader of `memSize` bytes (through
// the callbacks when `in` is given) and checks the frames; the bytes after
// the reader's memory must stay as they were.
void readWithin(uint32_t memSize, const Bytes &file, CallbackInput *in, const std::vector<int16_t> &full, unsigned ch) {
    SCOPED_TRACE(std::to_string(memSize) + (in != nullptr ? " through the callbacks" : " from memory"));
    std::vector<uint8_t> bytes(memSize + 256 + 16, 0xC3);
    auto *mem = bytes.data();
    while (reinterpret_cast<uintptr_t>(mem) % 16 != 0) ++mem;
    const std::vector<uint8_t> after(mem + memSize, mem + memSize + 256);
    ADPCM_WavIO io{};
    if (in != nullptr) io = in->io();
    int32_t error = -1;
    ADPCM_WavReader *r = in != nullptr ? ADPCM_WavOpenIn(mem, memSize, &io, nullptr, &error)
                                       : ADPCM_WavOpenMemoryIn(mem, memSize, file.data(), file.size(), nullptr, &error);
    ASSERT_NE(r, nullptr) << ADPCM_WavErrorText(error);
    const uint64_t total = full.size() / ch;
    std::vector<int16_t> pcm(3000 * ch);
    for (uint64_t at : {total / 3, uint64_t{5}, total - 7, uint64_t{0}}) {
        ASSERT_EQ(ADPCM_WavSeekFrame(r, at), 0);
        const std::size_t got = ADPCM_WavReadFrames(r, pcm.data(), 3000);
        EXPECT_EQ(std::vector<int16_t>(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(got * ch)),
                  slice(full, at, 3000, ch));
    }
    EXPECT_EQ(std::vector<uint8_t>(mem + memSize, mem + memSize + 256), after) << "written past the reader's memory";
}

TEST(ReaderMemory, AReaderStaysInsideItsMemory) {
    const Stream s = makeStream(2, 2, 1024, 9, 100, 4);
    const Bytes file = plainFile(s);
    const std::vector<int16_t> full = oneCallDecode(s);
    for (uint32_t memSize : {smallestMemoryReader(), smallestMemoryReader() + 2, 3001u, 40000u})
        readWithin(memSize, file, nullptr, full, 2);
    for (uint32_t memSize : {ADPCM_WavGetReaderSizeFor(1), ADPCM_WavGetReaderSizeFor(1) + 6, 3001u, 40000u,
                             ADPCM_WavGetReaderSize() + 1000}) {
        CallbackInput in;
        in.bytes = file;
        readWithin(memSize, file, &in, full, 2);
    }
}

TEST(ReaderMemory, AReaderCopiedElsewhereReadsOn) {
    // Its stage and window are found from the reader itself, not through
    // pointers into its memory: a copy carries on where the original was.
    const Stream s = makeStream(0x11, 1, 512, 12, 0, 5);
    const Bytes file = plainFile(s);
    const std::vector<int16_t> full = oneCallDecode(s);
    for (uint32_t memSize : {ADPCM_WavGetReaderSizeFor(1), ADPCM_WavGetReaderSize()}) {
        SCOPED_TRACE(memSize);
        std::vector<uint64_t> first(memSize / 8 + 1), second(memSize / 8 + 1);
        CallbackInput in;
        in.bytes = file;
        in.seekable = false;
        const ADPCM_WavIO io = in.io();
        ADPCM_WavReader *r = ADPCM_WavOpenIn(first.data(), memSize, &io, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        std::vector<int16_t> pcm(full.size());
        ASSERT_EQ(ADPCM_WavReadFrames(r, pcm.data(), 777), 777u);
        std::memcpy(second.data(), first.data(), memSize);
        std::memset(first.data(), 0x5A, memSize);
        auto *copy = reinterpret_cast<ADPCM_WavReader *>(second.data());
        const std::size_t rest = ADPCM_WavReadFrames(copy, pcm.data() + 777, full.size());
        EXPECT_EQ(rest, full.size() - 777);
        EXPECT_EQ(pcm, full);
    }
}

}  // namespace
