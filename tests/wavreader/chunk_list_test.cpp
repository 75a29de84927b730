// SPDX-License-Identifier: MIT
// The chunk list: every chunk other than fmt, fact, data and ds64, by id,
// body offset and size, before the data on every input and after it where
// the input can seek, without reading a body; where a walk after the data
// stops; the limit of the list; and reading as if no walk had been.
#include <gtest/gtest.h>

#include <string>

#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

class ChunkList : public AtEachSize {};

enum class Offer { Memory, Sized, Unsized, Pipe };
const Offer kOffers[] = {Offer::Memory, Offer::Sized, Offer::Unsized, Offer::Pipe};
const char *nameOf(Offer o) {
    const char *names[] = {"memory", "callbacks", "callbacks without a size", "pipe"};
    return names[static_cast<int>(o)];
}

bool offer(Reader &r, CallbackInput &in, const Bytes &file, Offer how) {
    if (how == Offer::Memory) return r.openMemory(file);
    in.bytes = file;
    in.sized = how == Offer::Sized;
    in.seekable = how != Offer::Pipe;
    return r.open(in);
}

struct Listed {
    std::string id;
    uint64_t offset, size;
    bool operator==(const Listed &o) const { return id == o.id && offset == o.offset && size == o.size; }
};
std::ostream &operator<<(std::ostream &os, const Listed &l) {
    return os << "{" << l.id << " at " << l.offset << ", " << l.size << "}";
}

std::vector<Listed> listOf(const Reader &r) {
    std::vector<Listed> out;
    const uint32_t n = ADPCM_WavChunkCount(r.get());
    for (uint32_t i = 0; i < n; ++i) {
        ADPCM_WavChunk c{};
        EXPECT_EQ(ADPCM_WavChunkAt(r.get(), i, &c), ADPCM_WAV_OK);
        out.push_back({std::string(c.id, 4), c.offset, c.size});
    }
    return out;
}

// Where each chunk of `chunks` lands in riffWave's file: its body offset.
std::vector<Listed> layoutOf(const std::vector<Chunk> &chunks) {
    std::vector<Listed> out;
    uint64_t at = 12;
    for (const Chunk &c : chunks) {
        out.push_back({c.id, at + 8, c.body.size()});
        at += 8 + c.body.size() + (c.body.size() & 1);
    }
    return out;
}

std::vector<Listed> without(std::vector<Listed> all, std::initializer_list<const char *> ids) {
    std::vector<Listed> out;
    for (const Listed &l : all) {
        bool drop = false;
        for (const char *id : ids) drop = drop || l.id == id;
        if (!drop) out.push_back(l);
    }
    return out;
}

TEST_P(ChunkList, BeforeTheDataAlwaysAfterItWhereTheInputCanSeek) {
    const Stream s = makeStream(0x11, 2, 512, 3, 0, 1);
    const std::vector<Chunk> chunks = {{"LIST", Bytes(27, 'a'), std::nullopt},  // odd: a pad byte follows
                                       {"bext", Bytes(602, 'b'), std::nullopt},
                                       fmtChunk(s.fmt),
                                       factChunk(3 * s.perBlock),
                                       {"cue ", Bytes(28, 'c'), std::nullopt},
                                       {"data", s.data, std::nullopt},
                                       {"smpl", Bytes(60, 's'), std::nullopt},
                                       {"LIST", Bytes(5, 'i'), std::nullopt},
                                       {"id3 ", Bytes(100, 'd'), std::nullopt}};
    const Bytes file = riffWave(chunks);
    const std::vector<Listed> all = without(layoutOf(chunks), {"fmt ", "fact", "data"});
    const std::vector<int16_t> full = oneCallDecode(s);
    for (Offer how : kOffers) {
        SCOPED_TRACE(nameOf(how));
        Reader r;
        CallbackInput in;
        ASSERT_TRUE(offer(r, in, file, how)) << ADPCM_WavErrorText(r.error());
        const std::vector<Listed> want(all.begin(), all.begin() + (how == Offer::Pipe ? 3 : 6));
        EXPECT_EQ(listOf(r), want);
        EXPECT_EQ(r.read(SIZE_MAX, 500), full) << "the walk after the data leaves reading as it was";
        EXPECT_EQ(r.info().warnings, 0u);
    }
}

TEST_P(ChunkList, NoBodyIsRead) {
    // A chunk of 1 GiB after the data of a file served by a generator: it is
    // listed by a seek over it, and reading takes no more than the header,
    // the data and the chunk headers.
    const Stream s = makeStream(2, 1, 256, 4, 0, 2);
    static Bytes head;
    head = riffWave({fmtChunk(s.fmt), {"data", s.data, std::nullopt}, {"LIST", {}, 0x40000000u}});
    static const uint64_t bigEnd = head.size() + 0x40000000ull;
    CallbackInput in;
    in.generate = [](uint64_t offset) -> uint8_t {
        if (offset < head.size()) return head[static_cast<std::size_t>(offset)];
        if (offset < bigEnd) return 0;
        return static_cast<uint8_t>("afsp\\4\\0\\0\\0abcd"[offset - bigEnd]);
    };
    in.virtualSize = bigEnd + 12;
    Reader r;
    ASSERT_TRUE(r.open(in));
    EXPECT_EQ(listOf(r), (std::vector<Listed>{{"LIST", head.size(), 0x40000000u}, {"afsp", bigEnd + 8, 4}}));
    EXPECT_EQ(r.read(SIZE_MAX), oneCallDecode(s));
    EXPECT_LT(in.bytesRead, 3 * head.size() + 100000);
}

TEST_P(ChunkList, WhereAWalkAfterTheDataStops) {
    const Stream s = makeStream(0x11, 1, 256, 2, 0, 3);
    const Chunk data{"data", s.data, std::nullopt};
    const Chunk junk{"JUNK", Bytes(8, 0), std::nullopt};
    struct Case {
        const char *name;
        Bytes file;
        std::vector<Listed> after;  // what the walk lists after the data (memory and callbacks)
        bool dataToTheEnd = false;  // a streaming size: what follows the data chunk's header is data
    };
    const uint64_t afterData = 12 + 8 + 20 + 8 + s.data.size();
    Bytes zeros = riffWave({fmtChunk(s.fmt), data, junk});
    zeros.insert(zeros.end(), 24, 0);  // a writer's zero fill after the last chunk
    Bytes cutChunk = riffWave({fmtChunk(s.fmt), data, {"LIST", Bytes(10, 'x'), 5000u}});
    Bytes streaming = riffWave({fmtChunk(s.fmt), {"data", s.data, 0u}, junk});
    Bytes cutData = riffWave({fmtChunk(s.fmt), {"data", s.data, static_cast<uint32_t>(s.data.size() + 512)}});
    Bytes rf64 = riffWave(
        {{"ds64", Bytes(28, 0), std::nullopt}, fmtChunk(s.fmt), data, junk, {"LIST", Bytes(4, 0), 0xFFFFFFFFu}, junk});
    std::copy_n("RF64", 4, rf64.begin());
    for (int i = 0; i < 8; ++i)
        rf64[20 + 8 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(s.data.size() >> (8 * i));
    const Case cases[] = {
        {"zeros after the last chunk", zeros, {{"JUNK", afterData + 8, 8}}},
        {"a chunk that claims more than the file holds: cut to what is there", cutChunk, {{"LIST", afterData + 8, 10}}},
        {"a streaming data size: the data runs to the end", streaming, {}, true},
        {"data cut short: nothing after it", cutData, {}},
        {"RF64: a size only a ds64 table gives ends the walk", rf64, {{"JUNK", afterData + 36 + 8, 8}}},
    };
    for (const Case &c : cases) {
        for (Offer how : {Offer::Memory, Offer::Sized, Offer::Unsized}) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(how));
            Reader r;
            CallbackInput in;
            ASSERT_TRUE(offer(r, in, c.file, how)) << ADPCM_WavErrorText(r.error());
            std::vector<Listed> got = listOf(r);
            // Without the input's size a chunk is listed as its header claims.
            std::vector<Listed> want = c.after;
            if (how == Offer::Unsized && std::string(c.name).find("claims more") != std::string::npos)
                want[0].size = 5000;
            EXPECT_EQ(got, want);
            const Bytes dataBytes = c.dataToTheEnd ? Bytes(c.file.begin() + 48, c.file.end()) : s.data;
            EXPECT_EQ(r.read(SIZE_MAX), oneCallDecode(s.fmt, dataBytes));
        }
    }
}

TEST_P(ChunkList, ListsTheFirst32AndSaysSo) {
    const Stream s = makeStream(0x11, 1, 256, 1, 0, 4);
    std::vector<Chunk> chunks{fmtChunk(s.fmt)};
    for (int i = 0; i < 20; ++i)
        chunks.push_back({"cue" + std::string(1, static_cast<char>('a' + i)), Bytes(3, 0), std::nullopt});
    chunks.push_back({"data", s.data, std::nullopt});
    for (int i = 0; i < 20; ++i)
        chunks.push_back({"pad" + std::string(1, static_cast<char>('a' + i)), Bytes(2, 0), std::nullopt});
    Reader r;
    ASSERT_TRUE(r.openMemory(riffWave(chunks)));
    EXPECT_EQ(ADPCM_WavChunkCount(r.get()), ADPCM_WAV_CHUNKS_LISTED);
    EXPECT_EQ(listOf(r).back().id, "pad" + std::string(1, static_cast<char>('a' + 11)));
    EXPECT_TRUE(r.info().warnings & ADPCM_WAV_WARN_CHUNKS_LEFT_OUT);
    // Fewer: no warning. Refusals of the calls.
    chunks.resize(25);
    Reader fewer;
    ASSERT_TRUE(fewer.openMemory(riffWave(chunks)));
    EXPECT_EQ(ADPCM_WavChunkCount(fewer.get()), 23u);
    EXPECT_FALSE(fewer.info().warnings & ADPCM_WAV_WARN_CHUNKS_LEFT_OUT);
    ADPCM_WavChunk c{};
    EXPECT_EQ(ADPCM_WavChunkAt(fewer.get(), 23, &c), ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavChunkAt(fewer.get(), 0, nullptr), ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavChunkAt(nullptr, 0, &c), ADPCM_WAV_ERR_ARGUMENT);
    EXPECT_EQ(ADPCM_WavChunkCount(nullptr), 0u);
}

ADPCMDEC_AT_EACH_READER_SIZE(ChunkList);

}  // namespace
