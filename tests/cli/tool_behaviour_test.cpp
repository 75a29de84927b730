// SPDX-License-Identifier: MIT
// adpcmdec run as a program: bad files and the status and message each
// gets, RIFF layouts real files have, ranges, pipes and output safety.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "adpcmdec_vorn.h"
#include "tool_fixture.h"

using namespace tool_testing;

namespace {

// ---- bad input -------------------------------------------------------------

struct BadFile {
    // Also the input's file name. A name containing "pcm" changes what is expected of --info.
    const char *name;
    Bytes bytes;
    int status;
    // The text between the file's path and the end of the line, compared in full.
    std::string message;
};

// The data chunk is present and not empty, so what the tool objects to is the fmt chunk.
Bytes withFmt(const FmtFields &f) { return riffWave({fmtChunk(f), {"data", Bytes(64, 0), std::nullopt}}); }
// Fields not passed here, such as the sample rate, keep the defaults of FmtFields.
FmtFields fmtWith(uint16_t tag, uint16_t channels, uint16_t blockAlign, uint16_t bits) {
    FmtFields f;
    f.tag = tag;
    f.channels = channels;
    f.blockAlign = blockAlign;
    f.bits = bits;
    return f;
}

// Builds a complete extensible fmt chunk: samples per block (1 + 2 x 252 = 505 for 256 bytes of
// mono), channel mask, then the GUID with `sub` as its first two bytes. Only the sub-format
// decides whether the file is supported.
Bytes extensibleWithSubFormat(uint16_t sub) {
    FmtFields f = fmtWith(0xFFFE, 1, 256, 4);
    putLe16(f.extra, 505);
    putLe32(f.extra, 4);
    putLe16(f.extra, sub);
    const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    f.extra.insert(f.extra.end(), tail, tail + 14);
    return withFmt(f);
}

// Runs the decoder and then --info on the same bad file, and expects the same status and the same
// error text from both, except for PCM, which --info can describe.
TEST_F(Tool, BadFilesGetOneLineAndTheBadInputStatus) {
    Bytes riffNoWave = plainFile(makeStream(0x11, 1, 256, 1, 0, 1));
    // Offset 8 is the form type, after the RIFF id and the 32-bit size.
    std::copy_n("AVI ", 4, riffNoWave.begin() + 8);
    Bytes rifx = riffNoWave;
    std::copy_n("RIFX", 4, rifx.begin());
    // The fmt chunk is the last thing in this file, so dropping four bytes leaves its size field
    // claiming more than follows.
    Bytes cutFmt = riffWave({fmtChunk({})});
    cutFmt.resize(cutFmt.size() - 4);
    // Two bytes fewer than the 16 that the common fmt fields take.
    Chunk shortFmt{"fmt ", Bytes(14, 0), std::nullopt};

    // The block align cases follow from the block layout. Microsoft mono has a 7-byte header, so 7
    // leaves no data at all; IMA stereo has an 8-byte header and 8-byte data units, so 20 leaves
    // 12 bytes, which is one unit and a half.
    const std::vector<BadFile> cases = {
        {"empty", {}, 2, "not a RIFF WAVE file"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}, 2, "not a RIFF WAVE file"},
        {"avi", riffNoWave, 2, "not a RIFF WAVE file"},
        {"rifx", rifx, 2, "not a RIFF WAVE file"},
        {"only-riff", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 2, "no fmt chunk"},
        {"no-fmt", riffWave({{"LIST", Bytes(6, 0), std::nullopt}, {"data", Bytes(8, 0), std::nullopt}}), 2,
         "no fmt chunk before the data chunk"},
        {"no-data", riffWave({fmtChunk({}), {"LIST", Bytes(6, 0), std::nullopt}}), 2, "no data chunk"},
        {"fmt-cut", cutFmt, 2, "fmt chunk is cut short"},
        {"fmt-short", riffWave({shortFmt, {"data", Bytes(8, 0), std::nullopt}}), 2, "fmt chunk is too short"},
        {"pcm", withFmt(fmtWith(1, 1, 2, 16)), 2, "unsupported format PCM (0x0001)"},
        {"mp3", withFmt(fmtWith(0x55, 2, 1, 0)), 2, "unsupported format MPEG layer 3 (0x0055)"},
        {"unknown-tag", withFmt(fmtWith(0x1234, 1, 256, 4)), 2, "unsupported format unknown format (0x1234)"},
        {"extensible-pcm", extensibleWithSubFormat(1), 2, "unsupported WAVE_FORMAT_EXTENSIBLE sub-format PCM (0x0001)"},
        {"bits-3", withFmt(fmtWith(0x11, 1, 256, 3)), 2, "IMA ADPCM with 3 bits per sample is not supported (only 4)"},
        {"channels-6", withFmt(fmtWith(2, 6, 1536, 4)), 2,
         "Microsoft ADPCM with 6 channels is not supported (only 1 or 2)"},
        {"channels-0", withFmt(fmtWith(0x11, 0, 256, 4)), 2,
         "IMA ADPCM with 0 channels is not supported (only 1 or 2)"},
        {"align-0", withFmt(fmtWith(0x11, 1, 0, 4)), 2, "block align is 0"},
        {"ms-align-7", withFmt(fmtWith(2, 1, 7, 4)), 2,
         "Microsoft ADPCM mono: block align 7 does not hold a 7-byte header and whole 1-byte data units"},
        {"ima-st-align-20", withFmt(fmtWith(0x11, 2, 20, 4)), 2,
         "IMA ADPCM stereo: block align 20 does not hold a 8-byte header and whole 8-byte data units"},
    };
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file(std::string(c.name) + ".wav");
        writeBytes(in, c.bytes);
        const std::string out = dir.file("out.wav");
        const RunResult r = dir.run(tool(quote(in) + " " + quote(out)));
        EXPECT_EQ(r.status, c.status);
        // Compared for equality, so a second line or a stray warning fails the test too.
        EXPECT_EQ(r.err, "adpcmdec: " + in + ": " + c.message + "\n");
        EXPECT_TRUE(r.out.empty());
        // No case may create the output, which is why all of them can share one path.
        EXPECT_FALSE(std::filesystem::exists(out));
        // --info judges the file the same way, but describes PCM.
        const RunResult info = dir.run(tool("--info " + quote(in)));
        // Matches both "pcm" and "extensible-pcm". The decoder refuses them, but --info succeeds,
        // so the comparison with the decoder's error is skipped.
        if (std::string(c.name).find("pcm") != std::string::npos) {
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_NE(info.out.find("format: PCM (0x0001)"), std::string::npos) << info.out;
            continue;
        }
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.err, r.err);
    }
}

// The input file is valid, so a failure can come only from the command line. Status 1 keeps such
// mistakes apart from bad input (2) and I/O errors (3).
TEST_F(Tool, UsageErrorsHaveTheirOwnStatus) {
    const std::string in = dir.file("in.wav");
    writeBytes(in, plainFile(makeStream(0x11, 1, 256, 2, 0, 2)));
    const std::string out = dir.file("out.wav");
    // In order: no arguments, no output, an unknown option, a third file name, a time with too
    // many colons, a time that is not a number, an option without its value, and --info without a
    // file.
    const std::vector<std::string> cases = {
        "",
        quote(in),
        "--frobnicate " + quote(in) + " " + quote(out),
        quote(in) + " " + quote(out) + " extra",
        "--start 1:2:3:4 " + quote(in) + " " + quote(out),
        "--duration soon " + quote(in) + " " + quote(out),
        "--start",
        "--info",
    };
    for (const std::string &args : cases) {
        SCOPED_TRACE(args);
        const RunResult r = dir.run(tool(args));
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 tests whether the text starts with the prefix.
        EXPECT_EQ(r.err.rfind("adpcmdec: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(Tool, RatesAWaveHeaderCannotHoldAreRefusedExceptAsRawSamples) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
        // Whether rate x channels x 2 stays below 2^32. Stereo at 2^30 Hz gives exactly 2^32 and
        // fails; one Hz less gives 4294967292 and fits. Mono has the same edge at 2^31 Hz.
        bool fits;
    };
    // The byte rate is rate x channels x 2 in 32 bits.
    for (const Case &c : {Case{1u << 30, 2, false}, Case{0xFFFFFFFFu, 2, false}, Case{1u << 31, 1, false},
                          Case{(1u << 30) - 1, 2, true}, Case{(1u << 31) - 1, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels));
        Stream s = makeStream(0x11, c.channels, 256, 2, 0, 6);
        // Only the header's rate changes; the blocks were made before and the expected samples
        // stay the same.
        s.fmt.rate = c.rate;
        const std::string in = dir.file("in.wav"), out = dir.file("out.wav"), raw = dir.file("out.raw");
        writeBytes(in, plainFile(s));
        // A case that fits leaves its output behind, which would spoil the check below that a
        // refused run creates none.
        std::filesystem::remove(out);
        RunResult r = dir.run(tool("-q " + quote(in) + " " + quote(out)));
        if (c.fits) {
            EXPECT_EQ(r.status, 0) << r.err;
            const Bytes wav = readBytes(out);
            ASSERT_GE(wav.size(), 44u);
            // In the 44-byte header the sample rate stands at offset 24 and the byte rate at 28.
            EXPECT_EQ(getLe32(&wav[24]), c.rate);
            // Multiplied in 64 bits, so the expected value cannot wrap round and hide an overflow
            // in the tool.
            EXPECT_EQ(uint64_t{getLe32(&wav[28])}, uint64_t{c.rate} * c.channels * 2);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "adpcmdec: " + in + ": " + std::to_string(c.rate) + " Hz in " +
                             (c.channels == 1 ? "mono" : "stereo") +
                             " is more bytes per second than a WAVE header holds; --raw writes the samples\n");
        EXPECT_FALSE(std::filesystem::exists(out));
        // Raw output has no header and so no byte rate field to overflow. The same input must then
        // decode completely.
        r = dir.run(tool("-q --raw " + quote(in) + " " + quote(raw)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(samplesFromLe(readBytes(raw)), libraryDecode(s));
    }
}

// Covers a missing input, a folder given as input, an output folder that does not exist and a
// device that is full. All give status 3 with the system's own reason.
TEST_F(Tool, InputAndOutputFailuresHaveTheIoStatus) {
    const std::string in = dir.file("in.wav");
    writeBytes(in, plainFile(makeStream(0x11, 1, 256, 40, 0, 3)));

    RunResult r = dir.run(tool(quote(dir.file("missing.wav")) + " " + quote(dir.file("out.wav"))));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "adpcmdec: " + dir.file("missing.wav") + ": No such file or directory\n");

    r = dir.run(tool(quote(dir.path().string()) + " " + quote(dir.file("out.wav"))));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "adpcmdec: " + dir.path().string() + ": Is a directory\n");

    r = dir.run(tool(quote(in) + " " + quote(dir.file("no/such/folder/out.wav"))));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;

    // 40 blocks decode to about 40 KB, more than stdio buffers.
    r = dir.run(tool(quote(in) + " - >/dev/full"));
    // /dev/full fails writes with ENOSPC. The output is 40 x 505 x 2 = 40400 bytes of samples, so
    // the failure comes up while decoding, not just at the last flush.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "adpcmdec: standard output: No space left on device\n");
}

TEST_F(Tool, AReadThatFailsMidStreamGivesItsOwnReason) {
    if (kToolOnWindows) GTEST_SKIP() << "needs a non-blocking pipe as standard input, which wine does not pass on";
    // A non-blocking pipe that runs dry fails the read with EAGAIN after
    // eight of the forty blocks the header claims.
    Bytes file = plainFile(makeStream(0x11, 1, 256, 40, 0, 5));
    // The header still claims forty blocks, so the tool has to ask for more than the pipe will
    // hold.
    file.resize(44 + 8 * 256);
    int fds[2];
    // Close-on-exec keeps both ends out of the child apart from the copy that spawnProcess makes
    // its standard input.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // O_NONBLOCK belongs to the open pipe end, not to the descriptor number, so the child's
    // duplicate has it as well.
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    // Written before the child starts, so the data is there at its first read. The 2092 bytes fit
    // a pipe's buffer, and one write takes them without a reader.
    ASSERT_EQ(::write(fds[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
    const std::string out = dir.file("out.wav"), err = dir.file("err.txt");
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Started directly, since ScratchDir::run gives its command /dev/null as input. Standard
    // output and error share one file, so unexpected output would show in the comparison below.
    const pid_t pid = spawnProcess({kTool, "-", out}, fds[0], errFd, errFd);
    ::close(fds[0]);
    ::close(errFd);
    ASSERT_GT(pid, 0);
    // The write end stays open until the child has ended. Closed earlier, it would give the child
    // an end of file, which is a shortened stream and not a read error.
    EXPECT_EQ(waitExit(pid), 3);
    ::close(fds[1]);
    EXPECT_EQ(readText(err), "adpcmdec: standard input: " + std::string(std::strerror(EAGAIN)) + "\n");
    // The blocks decoded before the error must not be left behind as an output file.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Checks first that input and output may not be the same file, then that a failed run leaves an
// existing output alone, and last that a successful run replaces it.
TEST_F(Tool, NeverOverwritesTheInputAndKeepsOldOutputOnFailure) {
    const std::string in = dir.file("in.wav");
    const Bytes original = plainFile(makeStream(2, 1, 256, 3, 0, 4));
    writeBytes(in, original);
    RunResult r = dir.run(tool(quote(in) + " " + quote(in)));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "adpcmdec: the output file is the input file\nTry 'adpcmdec --help'.\n");
    // A hard link is the same file under another name, so comparing the two paths as text would
    // not notice it.
    std::filesystem::create_hard_link(in, dir.file("link.wav"));
    r = dir.run(tool(quote(in) + " " + quote(dir.file("link.wav"))));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readBytes(in), original);

    const std::string out = dir.file("out.wav");
    // Three bytes that are no WAVE file, so any write to the output by the failing run below would
    // show.
    writeBytes(out, {'o', 'l', 'd'});
    writeBytes(dir.file("bad.wav"), withFmt(fmtWith(1, 1, 2, 16)));
    r = dir.run(tool(quote(dir.file("bad.wav")) + " " + quote(out)));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readBytes(out), (Bytes{'o', 'l', 'd'}));
    // 10 means seconds. The input has 3 x 500 frames at 8000 Hz, less than 0.2 s, so the range is
    // empty; the run still succeeds and now replaces the old output.
    r = dir.run(tool("--start 10 " + quote(in) + " " + quote(out)));
    EXPECT_EQ(r.status, 0);  // a start past the end writes an empty stream
    EXPECT_NE(r.err.find("warning: the start lies beyond the end of the stream"), std::string::npos);
    EXPECT_TRUE(pcmWaveSamples(readBytes(out), 1, 8000).empty());
    // The folder listing includes names that start with a dot, so a leftover temporary file is
    // counted. ScratchDir::run has removed its own two capture files by now.
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 4u) << "temporary files left behind";  // in, link, bad, out
}

// ---- RIFF layouts ----------------------------------------------------------

struct Layout {
    const char *name;
    // In file order; riffWave writes them one after another.
    std::vector<Chunk> chunks;
    std::size_t frames;  // expected samples per channel
    // Whether the tool must say that the data chunk claims more than the file holds. Other
    // warnings are not checked.
    bool warns;
};

// Each layout is decoded for both formats, in mono and stereo, from a file and from a pipe, and
// must give the leading frames of one reference decode.
TEST_F(Tool, RiffLayoutsOfRealFiles) {
    for (uint16_t tag : {uint16_t{0x11}, uint16_t{2}}) {
        for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
            SCOPED_TRACE(std::to_string(tag) + "/" + std::to_string(channels));
            const Stream s = makeStream(tag, channels, 512, 5, 0, 10u + tag + channels);
            const std::vector<int16_t> full = libraryDecode(s);
            const std::size_t frames = full.size() / channels;
            // The stream has five whole blocks, so this is the frame count of one, for example 1 +
            // 2 x 508 = 1017 for IMA mono.
            const std::size_t perBlock = frames / 5;
            const Chunk fmt = fmtChunk(s.fmt);
            const Chunk data{"data", s.data, std::nullopt};
            Chunk cut = data;
            // The header claims 1000 bytes more than the 2560 that follow, and the five blocks
            // present must all be decoded.
            cut.claimedSize = static_cast<uint32_t>(s.data.size() + 1000);
            Bytes cutTail = s.data;
            // Four whole blocks and 100 bytes of the fifth, while the header goes on claiming all
            // five.
            cutTail.resize(4 * 512 + 100);
            const Chunk cutPartial{"data", cutTail, static_cast<uint32_t>(s.data.size())};
            // Frames in a 100-byte partial block. IMA mono: 4 header bytes hold one sample, the
            // other 96 two each, 193. IMA stereo: 92 bytes after the header hold 11 whole 8-byte
            // units of 8 frames, 89, and the last 4 bytes are dropped. Microsoft mono: two samples
            // in the 7-byte header and 2 x 93, 188. Microsoft stereo: 2 + 86 = 88.
            const std::size_t framesIn100 =
                tag == 0x11 ? (channels == 1 ? 1 + 2 * 96 : 1 + 8 * 11) : (channels == 1 ? 2 + 2 * 93 : 2 + 86);
            FmtFields ext = s.fmt;
            ext.tag = 0xFFFE;
            ext.extra.clear();
            // Here the union word holds the samples per block.
            putLe16(ext.extra, static_cast<uint32_t>(perBlock));
            // The channel mask: 4 is front centre, 3 is front left and front right.
            putLe32(ext.extra, channels == 1 ? 4 : 3);
            putLe16(ext.extra, tag);
            const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            ext.extra.insert(ext.extra.end(), tail, tail + 14);
            // The samples per block already stand in the union word, so the first two bytes are
            // skipped and the coefficient count and table follow the GUID. IMA has nothing more to
            // add.
            if (tag == 2) ext.extra.insert(ext.extra.end(), s.fmt.extra.begin() + 2, s.fmt.extra.end());

            // The odd chunk sizes (17, 3, 9 and 5) make the reader step over a pad byte. A fact
            // count past the data must not lengthen the output. Data sizes of 0 and 0xFFFFFFFF
            // both mean that the data runs to the end of the file, and with the latter a fact
            // count of 0 must not empty the output.
            const std::vector<Layout> layouts = {
                {"plain", {fmt, data}, frames, false},
                {"lists",
                 {{"LIST", Bytes(17, 'x'), std::nullopt},
                  fmt,
                  {"cue ", Bytes(3, 1), std::nullopt},
                  data,
                  {"LIST", Bytes(9, 'y'), std::nullopt},
                  {"id3 ", Bytes(5, 0), std::nullopt}},
                 frames,
                 false},
                {"fact-trims", {fmt, factChunk(static_cast<uint32_t>(frames - 37)), data}, frames - 37, false},
                {"fact-beyond-data", {fmt, factChunk(static_cast<uint32_t>(frames + 500)), data}, frames, false},
                {"size-0", {fmt, {"data", s.data, 0u}}, frames, false},
                {"size-ffffffff", {fmt, factChunk(0), {"data", s.data, 0xFFFFFFFFu}}, frames, false},
                {"cut-download", {fmt, cut}, frames, true},
                {"cut-inside-block", {fmt, cutPartial}, 4 * perBlock + framesIn100, true},
                {"extensible", {fmtChunk(ext), data}, frames, false},
            };
            for (const Layout &l : layouts) {
                SCOPED_TRACE(l.name);
                const std::string in = dir.file(std::string(l.name) + ".wav");
                writeBytes(in, riffWave(l.chunks));
                for (bool piped : {false, true}) {
                    SCOPED_TRACE(piped ? "piped" : "file");
                    const std::string out = dir.file("out.wav");
                    const RunResult r = dir.run(piped ? "cat " + quote(in) + " | " + tool("- " + quote(out))
                                                      : tool(quote(in) + " " + quote(out)));
                    EXPECT_EQ(r.status, 0) << r.err;
                    // The warning is expected from a pipe as well, where the missing bytes are
                    // noticed only when the input ends.
                    EXPECT_EQ(r.err.find("warning: the data chunk claims") != std::string::npos, l.warns) << r.err;
                    const std::vector<int16_t> got = pcmWaveSamples(readBytes(out), channels, 8000);
                    EXPECT_EQ(got, firstFrames(full, l.frames, channels));
                }
            }
        }
    }
}

// ---- ranges, pipes, raw output, --info -------------------------------------

struct RangeCase {
    const char *start;         // null: not given
    const char *duration;      // null: not given
    std::size_t first, count;  // expected slice, in frames
};

// The reference is the tool's own full raw output, cut by the fact count. Every range is then
// taken once from the file and once through a pipe, and both must equal the same slice.
TEST_F(Tool, RangesEqualASliceOfTheFullDecode) {
    for (uint16_t tag : {uint16_t{0x11}, uint16_t{2}}) {
        for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
            SCOPED_TRACE(std::to_string(tag) + "/" + std::to_string(channels));
            const Stream s = makeStream(tag, channels, 256, 6, 0, 20u + tag + channels);
            const std::size_t frames = libraryDecode(s).size() / channels;
            const std::size_t fact = frames - 11;  // the padded tail of the last block is cut
            // fact is smaller than frames, so the block length is taken from the untrimmed count.
            const std::size_t perBlock = frames / 6;
            const std::string in = dir.file("in.wav");
            writeBytes(
                in,
                riffWave({fmtChunk(s.fmt), factChunk(static_cast<uint32_t>(fact)), {"data", s.data, std::nullopt}}));
            const std::string fullOut = dir.file("full.raw");
            ASSERT_EQ(dir.run(tool("--raw " + quote(in) + " " + quote(fullOut))).status, 0);
            const std::vector<int16_t> full = samplesFromLe(readBytes(fullOut));
            // Confirms that the fact count was applied; the expected slices below are all measured
            // against it.
            ASSERT_EQ(full.size(), fact * channels);

            // Kept in named strings because RangeCase stores bare pointers; the c_str() of a
            // temporary would dangle by the time the case is used.
            const std::string blockStart = std::to_string(2 * perBlock) + "s";
            const std::string midBlock = std::to_string(2 * perBlock + 7) + "s";
            // A number with "s" counts samples, one without is in seconds at 8000 Hz: "0.05" is
            // frame 400 and "0.02" is 160 frames. With "=" the second value is an end position, so
            // =50s to =150s is 100 frames. A duration past the end stops at the fact count.
            const std::vector<RangeCase> cases = {
                {"0", nullptr, 0, fact},
                {blockStart.c_str(), nullptr, 2 * perBlock, fact - 2 * perBlock},
                {midBlock.c_str(), "100s", 2 * perBlock + 7, 100},
                {"1s", "1s", 1, 1},
                {nullptr, "0.01", 0, 80},  // 10 ms at 8000 Hz
                {"0.05", "0.02", 400, 160},
                {"0:00.1", nullptr, 800, fact - 800},
                {midBlock.c_str(), "1:00", 2 * perBlock + 7, fact - 2 * perBlock - 7},  // to the fact count
                {"0s", "0s", 0, 0},
                // sox's positions: '-' from the end, '=' an absolute end
                {"-100s", nullptr, fact - 100, 100},
                {nullptr, "-100s", 0, fact - 100},
                {"=50s", "=150s", 50, 100},
                {"-0.01", "0.005", fact - 80, 40},
                {"100s", "-0s", 100, fact - 100},
                {"-999999s", "20s", 0, 20},  // more than the stream: from its start
            };
            for (const RangeCase &c : cases) {
                std::string args = "--raw ";
                // A null leaves the option out, so its default is tested: from the first frame, or
                // to the end.
                if (c.start) args += std::string("--start ") + c.start + " ";
                if (c.duration) args += std::string("--duration ") + c.duration + " ";
                SCOPED_TRACE(args);
                // Has to stop the test on failure, because the iterators below would otherwise run
                // past the end of `full`.
                ASSERT_LE(c.first + c.count, fact);
                // Frame positions are multiplied by the channel count because the samples are
                // interleaved.
                const std::vector<int16_t> want(
                    full.begin() + static_cast<std::ptrdiff_t>(c.first * channels),
                    full.begin() + static_cast<std::ptrdiff_t>((c.first + c.count) * channels));
                const std::string out = dir.file("part.raw");
                const RunResult written = dir.run(tool(args + quote(in) + " " + quote(out)));
                ASSERT_EQ(written.status, 0) << written.err;
                EXPECT_EQ(samplesFromLe(readBytes(out)), want);
                // From a pipe the tool reads past the skipped blocks instead of seeking.
                const RunResult piped = dir.run("cat " + quote(in) + " | " + tool(args + "- -"));
                ASSERT_EQ(piped.status, 0) << piped.err;
                EXPECT_EQ(samplesFromLe(Bytes(piped.out.begin(), piped.out.end())), want);
            }
        }
    }
}

TEST_F(Tool, RangesThatCannotBeMetAreUsageErrors) {
    // Small stereo blocks: 16 bytes hold 9 samples, so the byte offset of a
    // start grows faster than the start.
    const Stream s = makeStream(0x11, 2, 16, 40, 0, 25);
    const std::string in = dir.file("in.wav");
    writeBytes(in, plainFile(s));
    const std::string out = dir.file("out.wav");
    const std::string files = " " + quote(in) + " " + quote(out);
    struct Case {
        std::string args, message;
    };
    // In order: 1 + (2^64 - 1) passes the largest position; the second start fits 64 bits but at
    // 16 bytes for 9 samples its byte offset does not; the third is 2^64 itself; the hours x 3600
    // x 8000 exceed 2^64; --start takes the input's path as its value; and an absolute end of 10
    // comes before the start of 20.
    const std::vector<Case> cases = {
        {"--start 1s --duration 18446744073709551615s" + files,
         "--duration: '18446744073709551615s' after --start '1s' ends beyond the largest sample position (2^64 - 1)"},
        {"--start 18194542494576803840s" + files,
         "--start: '18194542494576803840s' lies beyond any stream a 64-bit byte offset can reach"},
        {"--start 18446744073709551616s" + files, "--start: '18446744073709551616s' is too large"},
        {"--start 99999999999999:00:00" + files,
         "--start: '99999999999999:00:00' is more samples than a 64-bit count holds"},
        {"--start " + files, "--start: '" + in + "' is not a time"},
        {"--start 20s --duration =10s" + files, "--duration: '=10s' ends before --start '20s'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = dir.run(tool(c.args));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The message is one line, or two when it is followed by the pointer to --help.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), r.err.find("--help") == std::string::npos ? 1 : 2)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(Tool, RangeWarningsTellTheTruth) {
    const Stream s = makeStream(0x11, 1, 256, 5, 0, 26);
    const std::string in = dir.file("in.wav");
    writeBytes(in, plainFile(s));
    const std::string out = dir.file("out.raw");
    // A duration that rounds to no sample is not a start beyond the end.
    RunResult r = dir.run(tool("--raw --start 1s --duration 0.00001 " + quote(in) + " " + quote(out)));
    // 0.00001 s is 0.08 of a sample at 8000 Hz and rounds to 0. The start at sample 1 is inside
    // the stream, so the run succeeds with empty output and without a warning.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_TRUE(readBytes(out).empty());

    // A cut file: the warning gives the bytes the file holds, also after a
    // seek and when the range ends before reading anything.
    writeBytes(in, riffWave({fmtChunk(s.fmt), {"data", s.data, 4096u}}));
    // The five blocks hold 5 x 256 = 1280 bytes.
    const std::string warning = "warning: the data chunk claims 4096 bytes but the file ends after 1280;";
    // The whole stream, a start inside the second block, an empty range, and ten samples inside
    // the third block. Read from the file, all four must report the missing bytes, even when
    // decoding never gets to the cut.
    for (const std::string args : {"", "--start 600s ", "--start 1s --duration 0s ", "--start 1500s --duration 10s "}) {
        SCOPED_TRACE(args);
        r = dir.run(tool("--raw " + args + quote(in) + " " + quote(out)));
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
        r = dir.run("cat " + quote(in) + " | " + tool("--raw " + args + "- " + quote(out)));
        EXPECT_EQ(r.status, 0);
        if (args.find("0s") == std::string::npos) EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    }
}

TEST_F(Tool, PipedWaveOutputIsTheSameFile) {
    const Stream s = makeStream(0x11, 2, 1024, 9, 300, 30);  // last block cut short
    const std::string in = dir.file("in.wav");
    writeBytes(in, plainFile(s));
    const std::string out = dir.file("out.wav");
    ASSERT_EQ(dir.run(tool(quote(in) + " " + quote(out))).status, 0);
    const Bytes fromFile = readBytes(out);
    EXPECT_EQ(pcmWaveSamples(fromFile, 2, 8000), libraryDecode(s));

    // Into a pipe the header cannot be rewritten: from a file the sizes are
    // worked out before decoding. From a pipe they are not known before its
    // end (the header's claim may be more than follows), so the header has
    // the streaming sizes.
    RunResult r = dir.run(tool(quote(in) + " -") + " | cat");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), fromFile);
    r = dir.run("cat " + quote(in) + " | " + tool("- -") + " | cat");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes streamed(r.out.begin(), r.out.end());
    // Checked before the fields are indexed and patched: the two outputs may differ in size fields
    // but not in length.
    ASSERT_EQ(streamed.size(), fromFile.size());
    // Offset 4 holds the RIFF size and offset 40 the data size.
    EXPECT_EQ(getLe32(&streamed[4]), 0xFFFFFFFFu);
    EXPECT_EQ(getLe32(&streamed[40]), 0xFFFFFFFFu);
    // With the two size fields copied from the seekable run, the comparison that follows proves
    // that the rest of the header and all samples are the same.
    std::copy_n(fromFile.begin() + 4, 4, streamed.begin() + 4);
    std::copy_n(fromFile.begin() + 40, 4, streamed.begin() + 40);
    EXPECT_EQ(streamed, fromFile);
    // The summary goes to standard error, so it does not mix with the WAVE data on standard
    // output.
    EXPECT_NE(r.err.find("standard input: IMA ADPCM, 2 channels, 8000 Hz"), std::string::npos) << r.err;

    const RunResult raw = dir.run(tool("--raw " + quote(in) + " -"));
    ASSERT_EQ(raw.status, 0);
    // Raw output is the WAVE file without its 44-byte header.
    EXPECT_EQ(Bytes(raw.out.begin(), raw.out.end()), Bytes(fromFile.begin() + 44, fromFile.end()));
}

TEST_F(Tool, StreamOfUnknownLengthThroughPipes) {
    const Stream s = makeStream(2, 1, 256, 7, 0, 31);
    const std::string in = dir.file("in.wav");
    // The input's own size is unknown too, so neither end of the run can supply a length.
    writeBytes(in, riffWave({fmtChunk(s.fmt), {"data", s.data, 0xFFFFFFFFu}}));
    const RunResult r = dir.run("cat " + quote(in) + " | " + tool("- -") + " | cat");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes wav(r.out.begin(), r.out.end());
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(getLe32(&wav[4]), 0xFFFFFFFFu);  // length unknown while writing
    EXPECT_EQ(getLe32(&wav[40]), 0xFFFFFFFFu);
    // The streaming header is an ordinary 44 bytes long; the 7 x 500 samples follow it directly.
    EXPECT_EQ(samplesFromLe(wav, 44), libraryDecode(s));
}

TEST_F(Tool, InfoDescribesWithoutDecoding) {
    Stream s = makeStream(2, 2, 512, 3, 100, 40);
    // A rate other than 8000 Hz, so the duration shows that the header's rate is used.
    s.fmt.rate = 22050;
    const std::string in = dir.file("in.wav");
    writeBytes(in, riffWave({fmtChunk(s.fmt), factChunk(1550), {"data", s.data, std::nullopt}}));
    const RunResult r = dir.run(tool("--info " + quote(in)));
    ASSERT_EQ(r.status, 0) << r.err;
    // The three whole blocks hold 1500 frames and the 100-byte rest 2 + 86 = 88 more. The fact
    // count of 1550 falls inside that last partial block and is therefore the length shown: 1550 /
    // 22050 = 0.070 s. The data bytes are 3 x 512 + 100 = 1636.
    EXPECT_EQ(r.out, "file: " + in +
                         "\n"
                         "format: Microsoft ADPCM (0x0002)\n"
                         "channels: 2\n"
                         "sample rate: 22050 Hz\n"
                         "block align: 512 bytes\n"
                         "samples per block: 500\n"
                         "coefficient pairs: 7\n"
                         "blocks: 3 and a partial block of 100 bytes\n"
                         "data bytes: 1636\n"
                         "fact sample count: 1550\n"
                         "duration: 0.070 s (1550 samples per channel)\n"
                         "chunks: none\n");
    EXPECT_TRUE(r.err.empty());

    const Stream ima = makeStream(0x11, 1, 256, 2, 0, 41);
    // A data size of 0 leaves the length open, and from a pipe it cannot be looked up, so the
    // block count must be reported as unknown.
    writeBytes(in, riffWave({fmtChunk(ima.fmt), {"data", ima.data, 0u}}));
    const RunResult piped = dir.run("cat " + quote(in) + " | " + tool("--info -"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("format: IMA ADPCM (0x0011)\n"), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("blocks: unknown"), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("fact sample count: none\n"), std::string::npos) << piped.out;
}

TEST_F(Tool, InfoTellsOfACutDataChunk) {
    const Stream s = makeStream(0x11, 1, 256, 2, 0, 42);
    const std::string in = dir.file("in.wav");
    writeBytes(in, riffWave({fmtChunk(s.fmt), {"data", s.data, 4096u}}));
    const RunResult r = dir.run(tool("--info " + quote(in)));
    ASSERT_EQ(r.status, 0) << r.err;
    // Blocks and duration follow the 2 x 256 bytes that are there, not the 4096 claimed: 2 x 505 =
    // 1010 samples, 0.126 s at 8000 Hz.
    EXPECT_NE(r.out.find("data bytes: 512 (the data chunk claims 4096)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duration: 0.126 s (1010 samples per channel)\n"), std::string::npos) << r.out;
}

TEST_F(Tool, AKilledRunLeavesNoPartialFile) {
    if (kToolOnWindows)
        GTEST_SKIP() << "Windows has no SIGTERM or SIGHUP (Ctrl+C reaches the tool's console handler instead)";
    const Stream s = makeStream(0x11, 1, 256, 4, 0, 43);
    const std::string in = dir.file("in.wav");
    writeBytes(in, riffWave({fmtChunk(s.fmt), {"data", s.data, 0xFFFFFFFFu}}));  // read to the end
    const std::string out = dir.file("out.wav");
    // The shell holds the input pipe open, so the tool waits with its
    // temporary file in place until it is killed.
    const std::string fifo = dir.file("input.fifo");
    // Only the folder is quoted. The question marks have to stay outside the quotes, or the shell
    // would not expand them to the temporary file's name.
    const std::string temps = quote(dir.path().string()) + "/.adpcmdec-??????";
    // (SIGINT is not among them: a shell starts background jobs with it ignored.)
    for (const auto &[signal, status] : {std::pair{"TERM", "143"}, std::pair{"HUP", "129"}}) {
        SCOPED_TRACE(signal);
        // The tool runs in the background while the shell holds the FIFO's write end as descriptor
        // 3, so the input does not end after cat. The loop waits up to 200 x 0.05 = 10 s for the
        // temporary file, and "started" is printed only if it was there before the kill.
        const RunResult r = dir.run(
            "rm -f " + quote(fifo) + "; mkfifo " + quote(fifo) + "; " + tool(quote(fifo) + " " + quote(out)) +
            " & p=$!; exec 3>" + quote(fifo) + "; cat " + quote(in) + " >&3; i=0; while [ $i -lt 200 ] && ! ls " +
            temps + " >/dev/null 2>&1; do sleep 0.05; i=$((i+1)); done; ls " + temps +
            " >/dev/null 2>&1 && echo started; kill -" + signal + " $p; wait $p; echo status $?; exec 3>&-");
        // The shell reports a death by signal as 128 + its number: 143 for SIGTERM (15) and 129
        // for SIGHUP (1). A tool that caught the signal and exited normally with another status
        // would fail here.
        EXPECT_EQ(r.out, std::string("started\nstatus ") + status + "\n");
        // Besides the input and the FIFO nothing may remain, neither the temporary file nor an
        // out.wav.
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_TRUE(entry.path() == in || entry.path() == fifo) << entry.path();
    }
}

TEST_F(Tool, ControlCharactersInNamesAreEscapedInMessages) {
    if (kToolOnWindows) GTEST_SKIP() << "Windows file names cannot hold control characters";
    // A newline, an escape sequence that would colour the terminal, a bell,
    // DEL and the C1 control CSI in UTF-8; a plain backslash stays as it is.
    const std::string odd =
        "a\nb\x1b[31mc\x07"
        "d\x7f\xc2\x9b"
        "e\\f";
    // A newline is shown as \n, the other control bytes as \x and two digits, and the two UTF-8
    // bytes of the C1 control one by one. The literal above is split after \x07 and \x9b because a
    // hex escape takes in all hex digits that follow, and d and e are hex digits.
    const std::string shown = "a\\nb\\x1b[31mc\\x07d\\x7f\\xc2\\x9be\\f";
    const std::string in = dir.file(odd + ".wav"), out = dir.file(odd + ".out.wav");
    writeBytes(in, plainFile(makeStream(0x11, 1, 256, 1, 0, 45)));
    RunResult r = dir.run(tool(quote(in) + " " + quote(out)));
    ASSERT_EQ(r.status, 0) << r.err;
    // The names on both sides of the arrow are escaped. One block of 505 samples lasts 505 / 8000
    // = 0.063 s.
    EXPECT_EQ(r.err, dir.file(shown + ".wav") + ": IMA ADPCM, 1 channel, 8000 Hz, 505 samples (0.063 s) -> " +
                         dir.file(shown + ".out.wav") + "\n");
    r = dir.run(tool(quote(dir.file(odd + ".missing")) + " " + quote(out)));
    EXPECT_EQ(r.err, "adpcmdec: " + dir.file(shown + ".missing") + ": No such file or directory\n");
    r = dir.run(tool("--info " + quote(in)));
    // Position 0 means that the output starts with this line.
    EXPECT_EQ(r.out.find("file: " + dir.file(shown + ".wav") + "\n"), 0u) << r.out;
    // Batch messages: a collision, and a warning.
    std::filesystem::create_directory(dir.file("o"));
    // Differs from the input in its extension alone, so both would get the same output name in the
    // folder "o", and the batch must be refused with status 1.
    const std::string twin = dir.file(odd + ".adp");
    std::filesystem::copy_file(in, twin);
    r = dir.run(tool("-d " + quote(dir.file("o")) + " " + quote(in) + " " + quote(twin)));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.file(shown + ".adp") + " and " + dir.file(shown + ".wav") + " would both"),
              std::string::npos)
        << r.err;
    // No raw escape byte may reach the terminal, wherever in the message the names appear.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\x1b'), 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2);  // the message and its pointer to --help
}

TEST_F(Tool, HelpAndVersion) {
    RunResult r = dir.run(tool("--help"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: adpcmdec", 0), 0u);
    r = dir.run(tool("--version"));
    EXPECT_EQ(r.status, 0);
    char word[16];
    // The tool must print the version number that the decoder library linked into this test
    // returns, as eight hex digits. With "0x" and the terminator that takes 11 of the 16 bytes.
    std::snprintf(word, sizeof word, "0x%08X", static_cast<unsigned>(ADPCM_GetDecVersion()));
    EXPECT_NE(r.out.find(word), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("adpcmdec ", 0), 0u);
}

}  // namespace
