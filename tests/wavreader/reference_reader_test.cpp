// SPDX-License-Identifier: MIT
// The reader against the reference reader: tabled and random sequences of
// reads and seeks, over the four layouts (block sizes from the smallest to
// large) and the container cases (whole and cut blocks, unknown length, data
// cut short, fact counts that trim and ones that are ignored), from memory
// and through every kind of callback input. Every read must give the
// reference's frames, every seek its result and position, and once the
// stream is read to the end the reader's counts must be the reference's.
#include "reference_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

enum class Input { Memory, Sized, Unsized, UnsizedShortReads, Pipe };
const Input kInputs[] = {Input::Memory, Input::Sized, Input::Unsized, Input::UnsizedShortReads, Input::Pipe};

const char *nameOf(Input i) {
    const char *names[] = {"memory", "callbacks", "callbacks without a size",
                           "callbacks without a size, reads of 37 bytes", "pipe, reads of 37 bytes"};
    return names[static_cast<int>(i)];
}

bool canSeek(Input i) { return i != Input::Pipe; }
bool lengthKnownAtOpen(Input i) { return i == Input::Memory || i == Input::Sized; }

// What a frame number in a sequence is measured from: the stream's own
// landmarks, so that one table serves every file.
enum class From { Zero, Block, LastBlock, End, Whole, Huge };

struct Landmarks {
    uint64_t block, lastBlock, end, whole;  // frames per block, first frame of the last block, count, untrimmed count
    uint64_t at(From f, int64_t offset) const {
        if (f == From::Huge) return UINT64_MAX - static_cast<uint64_t>(offset);
        const uint64_t bases[] = {0, block, lastBlock, end, whole};
        const uint64_t base = bases[static_cast<int>(f)];
        return offset < 0 && static_cast<uint64_t>(-offset) > base ? 0 : base + static_cast<uint64_t>(offset);
    }
};

struct Op {
    char kind;  // 'r': read that many frames, 's': seek to that frame
    From from;
    int64_t offset;
};

// A test file with what the reference makes of it.
struct Case {
    Recipe recipe;
    Bytes file;
    ReferenceStream stream;
    Landmarks marks;
    explicit Case(Recipe r)
        : recipe(std::move(r)),
          file(recipe.file()),
          stream(recipe),
          marks{framesPerBlock(recipe.fmt.tag, recipe.fmt.channels, recipe.fmt.blockAlign), stream.lastBlock,
                stream.frames, stream.untrimmed} {}
};

bool openAs(Reader &reader, CallbackInput &input, const Bytes &file, Input kind) {
    if (kind == Input::Memory) return reader.openMemory(file);
    input.bytes = file;
    input.sized = kind == Input::Sized;
    input.seekable = kind != Input::Pipe;
    if (kind == Input::UnsizedShortReads || kind == Input::Pipe) input.largestRead = 37;
    return reader.open(input);
}

// Runs `ops` on a reader and the reference side by side, then reads the
// rest and compares the final counts. `where` names the case in failures.
void runSequence(const Case &c, Input kind, const std::vector<Op> &ops, const std::string &where) {
    SCOPED_TRACE(where + ", " + nameOf(kind));
    ReferenceReader ref(c.stream, canSeek(kind));
    Reader reader;
    CallbackInput input;
    ASSERT_TRUE(openAs(reader, input, c.file, kind)) << ADPCM_WavErrorText(reader.error());
    if (lengthKnownAtOpen(kind)) {
        EXPECT_EQ(reader.info().frames, c.stream.frames);
        EXPECT_EQ(reader.info().warnings, c.stream.warnings);
    }
    ADPCM_WavReader *r = reader.get();
    const unsigned ch = c.stream.channels;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const uint64_t value = c.marks.at(ops[i].from, ops[i].offset);
        SCOPED_TRACE(std::string("step ") + std::to_string(i) + ": " + ops[i].kind + " " + std::to_string(value) +
                     " at " + std::to_string(ref.position()));
        if (ops[i].kind == 'r') {
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(value, 1u << 20));
            std::vector<int16_t> buf(n * ch + 1, 0x5A5A);
            const std::size_t got = ADPCM_WavReadFrames(r, buf.data(), n);
            ASSERT_EQ(buf[n * ch], 0x5A5A) << "wrote past the request";
            buf.resize(got * ch);
            ASSERT_EQ(buf, ref.read(n));
            ASSERT_EQ(ADPCM_WavLastError(r), ADPCM_WAV_OK);
        } else {
            const int32_t want = ref.seek(value);
            const int32_t err = ADPCM_WavSeekFrame(r, value);
            ASSERT_EQ(err, want) << ADPCM_WavErrorText(err);
            ASSERT_EQ(ADPCM_WavLastError(r), want);
        }
        ASSERT_EQ(ADPCM_WavTellFrame(r), ref.position());
    }
    ASSERT_EQ(reader.read(SIZE_MAX, 1000), ref.read(UINT64_MAX));
    const ADPCM_WavInfo after = reader.currentInfo();
    EXPECT_EQ(after.frames, c.stream.frames);
    EXPECT_EQ(after.dataBytes, c.stream.dataBytes);
    EXPECT_EQ(after.warnings, c.stream.warnings);
}

// The sequences that reach the reader's corners: the end and just past it
// before and after reading there, the last block (where a fact count falls),
// seeks back, block edges, requests of one frame.
const std::pair<const char *, std::vector<Op>> kSequences[] = {
    {"to the end, past it, back to the start",
     {{'s', From::End, 0}, {'r', From::Zero, 5}, {'s', From::End, 1}, {'s', From::Zero, 0}, {'r', From::Zero, 9}}},
    {"past the end before anything else", {{'s', From::End, 1}, {'r', From::Zero, 3}}},
    {"just past the end from inside the last block",
     {{'s', From::LastBlock, 1}, {'s', From::End, 1}, {'r', From::Zero, 4}, {'s', From::End, 0}}},
    {"into the last block, read across its end", {{'s', From::LastBlock, 2}, {'r', From::Whole, 10}}},
    {"read to just before the last block, then seeks around the end",
     {{'r', From::LastBlock, -1},
      {'s', From::End, 1},
      {'s', From::LastBlock, 3},
      {'r', From::Zero, 2},
      {'s', From::End, -1},
      {'r', From::Zero, 2}}},
    {"to what the whole decode holds, trimmed or not",
     {{'s', From::Whole, 0}, {'s', From::Whole, -1}, {'r', From::Zero, 2}, {'s', From::Whole, 1}}},
    {"backward across blocks",
     {{'s', From::End, -1},
      {'r', From::Zero, 2},
      {'s', From::Block, -1},
      {'r', From::Zero, 3},
      {'s', From::Zero, 1},
      {'r', From::Zero, 1},
      {'s', From::Block, 0},
      {'r', From::Block, 3}}},
    {"one frame at a time across a block edge",
     {{'s', From::Block, -2}, {'r', From::Zero, 1}, {'r', From::Zero, 1}, {'r', From::Zero, 1}, {'r', From::Zero, 1}}},
    {"forward within a block and into the next",
     {{'r', From::Zero, 3}, {'s', From::Zero, 7}, {'s', From::Block, 1}, {'r', From::Zero, 5}, {'s', From::Block, 9}}},
    {"a frame no input could hold", {{'s', From::Huge, 0}, {'r', From::Zero, 2}, {'s', From::Huge, 1000}}},
    {"read everything, then past the end and back", {{'r', From::Whole, 5}, {'s', From::End, 1}, {'s', From::Zero, 2}}},
};

// Random reads and seeks, mostly near the landmarks.
std::vector<Op> randomSequence(std::mt19937 &rng, const Landmarks &m) {
    std::vector<Op> ops;
    auto pick = [&](uint64_t n) { return static_cast<int64_t>(rng() % n); };
    for (int i = 0; i < 30; ++i) {
        switch (rng() % 9) {
            case 0:
                ops.push_back({'r', From::Zero, pick(3)});
                break;
            case 1:
                ops.push_back({'r', From::Zero, pick(40)});
                break;
            case 2:
                ops.push_back({'r', From::Zero, pick(3 * m.block + 1)});
                break;
            case 3:
                ops.push_back({'s', From::Zero, pick(m.whole + 3)});
                break;
            case 4:
                ops.push_back({'s', From::Block, (pick(5) - 1) * static_cast<int64_t>(m.block) + pick(3) - 1});
                break;
            case 5:
                ops.push_back({'s', From::End, pick(3) - 1});
                break;
            case 6:
                ops.push_back({'s', From::LastBlock, pick(5) - 2});
                break;
            case 7:
                ops.push_back({'s', From::Whole, pick(3) - 1});
                break;
            default:
                ops.push_back({'r', From::Zero, pick(6000)});
                break;
        }
    }
    return ops;
}

struct LayoutCase {
    uint16_t tag, channels, blockAlign;
};

// Each layout in a usual block size and the smallest one, and two of them
// in the largest blocks.
const LayoutCase kLayouts[] = {{0x11, 1, 256}, {0x11, 1, 5},   {0x11, 2, 512}, {0x11, 2, 16},    {0x02, 1, 256},
                               {0x02, 1, 8},   {0x02, 2, 512}, {0x02, 2, 15},  {0x11, 2, 65528}, {0x02, 1, 65535}};

// The container cases, from a stream of `blocks` whole blocks and a cut
// last one of `tail` bytes. Fact counts are set from the frames the data
// holds (whole: the untrimmed count, last: the first frame of the last
// block that yields frames).
struct ContainerCase {
    const char *name;
    std::size_t blocks;
    int tail;  // bytes of a cut last block; -1: two thirds of a block
    std::optional<uint32_t> sizeField;
    bool cutData;  // the size field claims two blocks more than the file holds
    // The fact count from the untrimmed frame count and the last block's start; none: no fact chunk.
    std::function<std::optional<uint32_t>(uint64_t whole, uint64_t last)> fact;
    bool chunkAfter;  // a LIST chunk follows the data
};

std::optional<uint32_t> noFact(uint64_t, uint64_t) { return std::nullopt; }

const ContainerCase kContainers[] = {
    {"whole blocks", 5, 0, std::nullopt, false, noFact, false},
    {"a cut last block", 4, -1, std::nullopt, false, noFact, false},
    {"a byte after the last block", 4, 1, std::nullopt, false, noFact, false},
    {"streaming size 0", 4, -1, 0u, false, noFact, false},
    {"streaming size 0xFFFFFFFF, whole blocks", 4, 0, 0xFFFFFFFFu, false, noFact, false},
    {"data cut short", 4, -1, std::nullopt, true, noFact, false},
    {"a chunk after the data", 4, -1, std::nullopt, false, noFact, true},
    {"fact inside the last block", 4, -1, std::nullopt, false,
     [](uint64_t w, uint64_t l) { return std::optional<uint32_t>(static_cast<uint32_t>((l + w + 1) / 2)); }, false},
    {"fact at the first frame of the last block", 4, 0, std::nullopt, false,
     [](uint64_t, uint64_t l) { return std::optional<uint32_t>(static_cast<uint32_t>(l + 1)); }, false},
    {"fact equal to the frames", 4, -1, std::nullopt, false,
     [](uint64_t w, uint64_t) { return std::optional<uint32_t>(static_cast<uint32_t>(w)); }, true},
    {"fact at the end of the block before: ignored", 4, -1, std::nullopt, false,
     [](uint64_t, uint64_t l) { return std::optional<uint32_t>(static_cast<uint32_t>(l)); }, false},
    {"fact of half the frames: ignored", 4, 0, std::nullopt, false,
     [](uint64_t w, uint64_t) { return std::optional<uint32_t>(static_cast<uint32_t>(w / 2)); }, false},
    {"fact beyond the frames: ignored", 4, -1, std::nullopt, false,
     [](uint64_t w, uint64_t) { return std::optional<uint32_t>(static_cast<uint32_t>(w + 1)); }, false},
    {"fact 0 with a known size: ignored", 3, 0, std::nullopt, false,
     [](uint64_t, uint64_t) { return std::optional<uint32_t>(0u); }, false},
    {"streaming, fact inside the last block", 4, -1, 0xFFFFFFFFu, false,
     [](uint64_t w, uint64_t l) { return std::optional<uint32_t>(static_cast<uint32_t>((l + w + 1) / 2)); }, false},
    {"streaming, fact 0 as a placeholder", 4, -1, 0u, false,
     [](uint64_t, uint64_t) { return std::optional<uint32_t>(0u); }, false},
    {"streaming, fact far beyond", 4, 0, 0u, false,
     [](uint64_t w, uint64_t) { return std::optional<uint32_t>(static_cast<uint32_t>(3 * w)); }, false},
    {"a byte after the last block, fact inside it", 4, 1, 0u, false,
     [](uint64_t w, uint64_t l) { return std::optional<uint32_t>(static_cast<uint32_t>(l + (w - l) / 3 + 1)); }, false},
    {"data cut short, fact inside what is there", 4, -1, std::nullopt, true,
     [](uint64_t w, uint64_t l) { return std::optional<uint32_t>(static_cast<uint32_t>((l + w + 1) / 2)); }, false},
    {"data cut short, fact inside what was claimed", 4, -1, std::nullopt, true,
     [](uint64_t w, uint64_t) { return std::optional<uint32_t>(static_cast<uint32_t>(w + 3)); }, false},
};

Case caseFor(const LayoutCase &l, const ContainerCase &c, uint32_t seed) {
    const std::size_t tail = c.tail >= 0 ? static_cast<std::size_t>(c.tail) : l.blockAlign * 2u / 3u;
    // Blocks of 64 KiB: one whole block before the last says what five do.
    const std::size_t blocks = l.blockAlign > 4096 ? 1 : c.blocks;
    const Stream s = makeStream(l.tag, l.channels, l.blockAlign, blocks, tail, seed);
    Recipe recipe;
    recipe.fmt = s.fmt;
    recipe.data = s.data;
    recipe.sizeField = c.sizeField;
    if (c.cutData) recipe.sizeField = static_cast<uint32_t>(s.data.size() + 2u * l.blockAlign);
    if (c.chunkAfter) recipe.after.push_back({"LIST", Bytes(30, 'i'), std::nullopt});
    const ReferenceStream untrimmed(recipe);
    recipe.fact = c.fact(untrimmed.untrimmed, untrimmed.lastBlock);
    return Case(std::move(recipe));
}

class AgainstTheReference : public AtEachSizeWith<LayoutCase> {};

TEST_P(AgainstTheReference, TabledSequences) {
    const LayoutCase l = param();
    for (const ContainerCase &c : kContainers) {
        const Case file = caseFor(l, c, 17);
        for (Input kind : kInputs)
            for (const auto &[name, ops] : kSequences) runSequence(file, kind, ops, std::string(c.name) + ": " + name);
    }
}

TEST_P(AgainstTheReference, RandomSequences) {
    const LayoutCase l = param();
    std::mt19937 rng(l.tag * 7919u + l.channels * 31u + l.blockAlign);
    for (const ContainerCase &c : kContainers) {
        const Case file = caseFor(l, c, static_cast<uint32_t>(rng()));
        for (Input kind : kInputs)
            for (int round = 0; round < 4; ++round)
                runSequence(file, kind, randomSequence(rng, file.marks),
                            std::string(c.name) + ": random sequence " + std::to_string(round));
    }
}

// The smallest reader and one of 16 KiB against the default one, step by
// step: the same frames, results and positions, and the same counts at the
// end.
class SmallestAgainstDefault : public ::testing::TestWithParam<LayoutCase> {};

void runSideBySide(const Case &c, Input kind, const std::vector<Op> &ops, const std::string &where) {
    SCOPED_TRACE(where + ", " + nameOf(kind));
    Reader readers[3] = {Reader(ReaderSize::Default), Reader(ReaderSize::Smallest), Reader(ReaderSize::In16KiB)};
    CallbackInput inputs[3];
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(openAs(readers[k], inputs[k], c.file, kind));
    const unsigned ch = c.stream.channels;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const uint64_t value = c.marks.at(ops[i].from, ops[i].offset);
        SCOPED_TRACE(std::string("step ") + std::to_string(i) + ": " + ops[i].kind + " " + std::to_string(value));
        std::vector<int16_t> got[3];
        int32_t results[3];
        for (int k = 0; k < 3; ++k) {
            ADPCM_WavReader *r = readers[k].get();
            if (ops[i].kind == 'r') {
                got[k].resize(static_cast<std::size_t>(std::min<uint64_t>(value, 1u << 20)) * ch);
                got[k].resize(ADPCM_WavReadFrames(r, got[k].data(), got[k].size() / ch) * ch);
                results[k] = ADPCM_WavLastError(r);
            } else {
                results[k] = ADPCM_WavSeekFrame(r, value);
            }
        }
        for (int k = 1; k < 3; ++k) {
            SCOPED_TRACE(sizeName(k == 1 ? ReaderSize::Smallest : ReaderSize::In16KiB));
            ASSERT_EQ(got[k], got[0]);
            ASSERT_EQ(results[k], results[0]);
            ASSERT_EQ(ADPCM_WavTellFrame(readers[k].get()), ADPCM_WavTellFrame(readers[0].get()));
            ASSERT_EQ(ADPCM_WavLastError(readers[k].get()), ADPCM_WavLastError(readers[0].get()));
        }
    }
    // What an input of unknown length holds shows as reading gets there,
    // sooner to the reader that looks further ahead; at the end all know.
    const std::vector<int16_t> rest = readers[0].read(SIZE_MAX, 999);
    const ADPCM_WavInfo a = readers[0].currentInfo();
    for (int k = 1; k < 3; ++k) {
        ASSERT_EQ(readers[k].read(SIZE_MAX, 999), rest);
        const ADPCM_WavInfo b = readers[k].currentInfo();
        EXPECT_EQ(b.frames, a.frames);
        EXPECT_EQ(b.dataBytes, a.dataBytes);
        EXPECT_EQ(b.warnings, a.warnings);
    }
}

TEST_P(SmallestAgainstDefault, StepByStep) {
    const LayoutCase l = GetParam();
    std::mt19937 rng(l.blockAlign * 13u + l.channels);
    for (const ContainerCase &c : kContainers) {
        const Case file = caseFor(l, c, static_cast<uint32_t>(rng()));
        for (Input kind : kInputs) {
            for (const auto &[name, ops] : kSequences)
                runSideBySide(file, kind, ops, std::string(c.name) + ": " + name);
            runSideBySide(file, kind, randomSequence(rng, file.marks), std::string(c.name) + ": random");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmallestAgainstDefault, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) {
                             return std::string(i.param.tag == 0x11 ? "Ima" : "Ms") +
                                    (i.param.channels == 1 ? "Mono" : "Stereo") + std::to_string(i.param.blockAlign);
                         });

INSTANTIATE_TEST_SUITE_P(Layouts, AgainstTheReference,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kReaderSizes)),
                         [](const ::testing::TestParamInfo<std::tuple<LayoutCase, ReaderSize>> &i) {
                             const LayoutCase &l = std::get<0>(i.param);
                             return std::string(l.tag == 0x11 ? "Ima" : "Ms") + (l.channels == 1 ? "Mono" : "Stereo") +
                                    std::to_string(l.blockAlign) + "_" + sizeName(std::get<1>(i.param));
                         });

}  // namespace
