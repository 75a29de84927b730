// SPDX-License-Identifier: MIT
// RF64 output, with the 4 GiB limit of a plain WAVE header lowered through
// the decoder's settings so that small files cross it. (A real run past
// 4 GiB is scripts/rf64-check.sh, outside the unit suite.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "file_decoder.h"
#include "tool_fixture.h"

using namespace tool_testing;
using namespace adpcmdec_tool;

namespace {

uint64_t getLe64(const uint8_t *p) { return getLe32(p) | uint64_t{getLe32(p + 4)} << 32; }

// Checks an RF64 file as EBU Tech 3306 lays it out and returns its samples.
std::vector<int16_t> rf64Samples(const Bytes &file, uint16_t channels) {
    EXPECT_GE(file.size(), 80u);
    if (file.size() < 80) return {};
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RF64");
    EXPECT_EQ(getLe32(&file[4]), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEds64");
    EXPECT_EQ(getLe32(&file[16]), 28u);
    EXPECT_EQ(getLe64(&file[20]), file.size() - 8);                       // RIFF size
    EXPECT_EQ(getLe64(&file[28]), file.size() - 80);                      // data size
    EXPECT_EQ(getLe64(&file[36]), (file.size() - 80) / (2u * channels));  // sample count
    EXPECT_EQ(getLe32(&file[44]), 0u);                                    // no table
    EXPECT_EQ(std::string(file.begin() + 48, file.begin() + 52), "fmt ");
    EXPECT_EQ(getLe16(&file[58]), channels);
    EXPECT_EQ(getLe16(&file[68]), channels * 2);
    EXPECT_EQ(getLe16(&file[70]), 16);
    EXPECT_EQ(std::string(file.begin() + 72, file.begin() + 76), "data");
    EXPECT_EQ(getLe32(&file[76]), 0xFFFFFFFFu);
    return samplesFromLe(file, 80);
}

class Rf64Output : public ::testing::Test {
protected:
    ScratchDir dir;
    Reporter reporter;
    DecodeSettings settings;
    void SetUp() override {
        settings.verbosity = Verbosity::Quiet;
        settings.plainWaveLimit = 4000;  // bytes of PCM
    }
    // Decodes `file` read through a FIFO, so that its length is unknown
    // when the data size says so.
    int decodeThroughFifo(const Bytes &file, const std::string &out) {
        const std::string fifo = dir.file("in.fifo");
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread feeder([&] { writeBytes(fifo, file); });
        const int status = decodeFile(fifo, out, settings, reporter);
        feeder.join();
        std::remove(fifo.c_str());
        return status;
    }
};

TEST_F(Rf64Output, KnownSizesPastTheLimitAreWrittenAsRf64) {
    for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(channels);
        const Stream s = makeStream(2, channels, 512, 6, 0, 600u + channels);  // 12-24 KB of PCM
        const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
        writeBytes(in, plainFile(s));
        ASSERT_EQ(decodeFile(in, out, settings, reporter), 0);
        EXPECT_EQ(rf64Samples(readBytes(out), channels), libraryDecode(s));

        // At or under the limit: the plain 44-byte header.
        settings.plainWaveLimit = libraryDecode(s).size() * 2;
        ASSERT_EQ(decodeFile(in, out, settings, reporter), 0);
        EXPECT_EQ(pcmWaveSamples(readBytes(out), channels, 8000), libraryDecode(s));
        EXPECT_EQ(readBytes(out).size(), 44 + libraryDecode(s).size() * 2);
        settings.plainWaveLimit = 4000;
    }
}

TEST_F(Rf64Output, UnknownLengthReservesRoomAndBecomesRf64AtTheEnd) {
    const Stream s = makeStream(0x11, 2, 256, 10, 0, 610);  // 3920 frames, 15680 bytes of PCM
    const Bytes streamed = riffWave({fmtChunk(s.fmt), {"data", s.data, 0xFFFFFFFFu}});
    const std::string out = dir.file("out.wav");
    ASSERT_EQ(decodeThroughFifo(streamed, out), 0);
    EXPECT_EQ(rf64Samples(readBytes(out), 2), libraryDecode(s));

    // Ending under the limit, the reserved JUNK chunk stays and the RIFF
    // sizes are filled in.
    settings.plainWaveLimit = 1u << 20;
    ASSERT_EQ(decodeThroughFifo(streamed, out), 0);
    const Bytes small = readBytes(out);
    ASSERT_GE(small.size(), 80u);
    EXPECT_EQ(std::string(small.begin() + 12, small.begin() + 16), "JUNK");
    EXPECT_EQ(pcmWaveSamples(small, 2, 8000), libraryDecode(s));
}

// Chunks that adpcmdec copies, of even and odd sizes, and their bytes in a file.
const std::vector<Chunk> kCopied = {
    {"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 6, 0, 0, 0, 'R', 'o', 'c', 'k', 's', 0}, std::nullopt},
    {"smpl", randomBytes(60, 630), std::nullopt},
    {"iXML", randomBytes(13, 631), std::nullopt},
};
uint64_t chunkBytes(const std::vector<Chunk> &chunks) { return riffWave(chunks).size() - 12; }

// The chunks between fmt and data are `chunks`; returns the samples.
std::vector<int16_t> samplesAfterChunks(const Bytes &file, const std::vector<Chunk> &chunks, bool rf64) {
    std::vector<Chunk> found = riffChunks(file);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), rf64 ? "RF64" : "RIFF");
    std::vector<std::string> ids;
    for (const Chunk &c : found) ids.push_back(c.id);
    std::vector<std::string> want = {rf64 ? "ds64" : "JUNK", "fmt "};
    for (const Chunk &c : chunks) want.push_back(c.id);
    want.push_back("data");
    if (ids.front() != want.front()) want.erase(want.begin());  // a plain header has neither
    EXPECT_EQ(ids, want);
    if (ids != want) return {};
    for (std::size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(found[found.size() - 1 - chunks.size() + i].body, chunks[i].body) << chunks[i].id;
    const uint64_t data = found.back().body.size();
    if (rf64) {
        EXPECT_EQ(getLe32(&file[4]), 0xFFFFFFFFu);
        EXPECT_EQ(getLe64(&file[20]), file.size() - 8);  // RIFF size
        EXPECT_EQ(getLe64(&file[28]), data);
        EXPECT_EQ(getLe64(&file[36]), data / 2);  // frames of mono
        EXPECT_EQ(getLe32(&file[file.size() - data - 4]), 0xFFFFFFFFu);
    } else {
        EXPECT_EQ(getLe32(&file[4]), file.size() - 8);
        EXPECT_EQ(getLe32(&file[file.size() - data - 4]), data);
    }
    return samplesFromLe(found.back().body);
}

TEST_F(Rf64Output, CopiedChunksTakeTheirRoomFromThePlainHeadersLimit) {
    const Stream s = makeStream(0x11, 1, 256, 8, 0, 632);  // 4040 frames, 8080 bytes of PCM
    const std::vector<int16_t> want = libraryDecode(s);
    const uint64_t pcm = want.size() * 2, extra = chunkBytes(kCopied);
    std::vector<Chunk> layout = {fmtChunk(s.fmt), kCopied[0], kCopied[1], {"data", s.data, std::nullopt}, kCopied[2]};
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    writeBytes(in, riffWave(layout));
    // The sizes known: plain while the RIFF size fits, the chunks counted.
    for (const auto &[limit, rf64] : {std::pair{pcm + extra, false}, std::pair{pcm + extra - 1, true}}) {
        SCOPED_TRACE(limit);
        settings.plainWaveLimit = limit;
        ASSERT_EQ(decodeFile(in, out, settings, reporter), 0);
        EXPECT_EQ(samplesAfterChunks(readBytes(out), kCopied, rf64), want);
    }
    // Of unknown length (through a FIFO the chunks after the data are not
    // seen): the reserved JUNK chunk, RF64 at the end only past the limit.
    const std::vector<Chunk> before(kCopied.begin(), kCopied.begin() + 2);
    writeBytes(in, riffWave({fmtChunk(s.fmt), kCopied[0], kCopied[1], {"data", s.data, 0xFFFFFFFFu}}));
    const Bytes streamed = readBytes(in);
    const uint64_t reserved = 36 + chunkBytes(before);
    for (const auto &[limit, rf64] : {std::pair{pcm + reserved, false}, std::pair{pcm + reserved - 1, true}}) {
        SCOPED_TRACE(limit);
        settings.plainWaveLimit = limit;
        ASSERT_EQ(decodeThroughFifo(streamed, out), 0);
        EXPECT_EQ(samplesAfterChunks(readBytes(out), before, rf64), want);
    }
    // ffmpeg reads the tags of the RF64 file.
    if (dir.run("command -v ffprobe").status != 0) GTEST_SKIP() << "ffprobe is not installed";
    const RunResult probe = dir.run("ffprobe -v error -show_entries format_tags -of compact " + quote(out));
    EXPECT_NE(probe.out.find("tag:title=Rocks"), std::string::npos) << probe.out << probe.err;
}

TEST_F(Rf64Output, PeersReadTheRf64Output) {
    const Stream s = makeStream(0x11, 1, 256, 8, 0, 620);
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    writeBytes(in, plainFile(s));
    ASSERT_EQ(decodeFile(in, out, settings, reporter), 0);
    const Bytes written = readBytes(out);
    ASSERT_EQ(std::string(written.begin(), written.begin() + 4), "RF64");
    const std::vector<int16_t> want = libraryDecode(s);
    int peers = 0;
    for (const std::string peer :
         {std::string("sox ") + quote(out) + " -t raw -e signed -b 16 -L " + quote(dir.file("peer.raw")),
          std::string("ffmpeg -nostdin -loglevel error -y -i ") + quote(out) + " -f s16le " +
              quote(dir.file("peer.raw"))}) {
        const std::string program = peer.substr(0, peer.find(' '));
        if (dir.run("command -v " + program).status != 0) continue;
        SCOPED_TRACE(program);
        ++peers;
        ASSERT_EQ(dir.run(peer).status, 0);
        EXPECT_EQ(samplesFromLe(readBytes(dir.file("peer.raw"))), want);
    }
    if (peers == 0) GTEST_SKIP() << "neither sox nor ffmpeg is installed";
}

}  // namespace
