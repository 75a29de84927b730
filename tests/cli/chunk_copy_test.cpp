// SPDX-License-Identifier: MIT
// The chunks adpcmdec copies from its input into its PCM output (tags,
// markers, loops, broadcast and sampler descriptions): byte for byte and in
// order, from files that libsndfile and ffmpeg write and from hand-built
// ones, read back by sndfile-info and ffprobe; left out where a part of the
// stream is decoded and positions would no longer match, or with
// --no-metadata.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>

#include "file_decoder.h"
#include "tool_fixture.h"

using namespace tool_testing;

namespace {

// A chunk whose body is `text`.
Chunk textChunk(const std::string &id, const std::string &text) { return {id, Bytes(text.begin(), text.end()), {}}; }

// LIST INFO with NUL-terminated tags, each sub-chunk padded to even length.
Chunk infoList(const std::vector<std::pair<std::string, std::string>> &tags) {
    Bytes body = {'I', 'N', 'F', 'O'};
    for (const auto &[id, text] : tags) {
        body.insert(body.end(), id.begin(), id.end());
        putLe32(body, static_cast<uint32_t>(text.size() + 1));
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        if ((text.size() + 1) % 2 != 0) body.push_back(0);
    }
    return {"LIST", body, {}};
}

// LIST adtl with one label for cue point `id`.
Chunk adtlList(uint32_t id, const std::string &label) {
    Bytes body = {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l'};
    putLe32(body, static_cast<uint32_t>(label.size() + 5));
    putLe32(body, id);
    body.insert(body.end(), label.begin(), label.end());
    body.push_back(0);
    if ((label.size() + 5) % 2 != 0) body.push_back(0);
    return {"LIST", body, {}};
}

// cue points 1, 2, ... at the given frames of the data chunk.
Chunk cueChunk(const std::vector<uint32_t> &frames) {
    Chunk c{"cue ", {}, {}};
    putLe32(c.body, static_cast<uint32_t>(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        putLe32(c.body, static_cast<uint32_t>(i + 1));  // id
        putLe32(c.body, frames[i]);                     // position
        c.body.insert(c.body.end(), {'d', 'a', 't', 'a'});
        putLe32(c.body, 0);  // chunk start
        putLe32(c.body, 0);  // block start
        putLe32(c.body, frames[i]);
    }
    return c;
}

// A sampler chunk at 8000 Hz, MIDI note 60, with forward loops.
Chunk smplChunk(const std::vector<std::pair<uint32_t, uint32_t>> &loops) {
    Chunk c{"smpl", {}, {}};
    for (uint32_t v : {0u, 0u, 125000u, 60u, 0u, 0u, 0u, static_cast<uint32_t>(loops.size()), 0u}) putLe32(c.body, v);
    for (const auto &[start, end] : loops)
        for (uint32_t v : {0u, 0u, start, end, 0u, 0u}) putLe32(c.body, v);
    return c;
}

Chunk pcmFmt(uint16_t channels, uint32_t rate) {
    Chunk c{"fmt ", {}, {}};
    for (uint32_t v : {1u, uint32_t{channels}}) putLe16(c.body, v);
    putLe32(c.body, rate);
    putLe32(c.body, rate * channels * 2u);
    putLe16(c.body, channels * 2u);
    putLe16(c.body, 16);
    return c;
}

Bytes leSamples(const std::vector<int16_t> &samples) {
    Bytes b;
    for (int16_t s : samples) putLe16(b, static_cast<uint16_t>(s));
    return b;
}

// What adpcmdec writes: fmt, the copied chunks, the samples; from input of
// unknown length into a file, with the JUNK chunk that keeps room for RF64.
Bytes expectedWave(uint16_t channels, const std::vector<Chunk> &copied, const std::vector<int16_t> &samples,
                   bool roomForRf64 = false) {
    std::vector<Chunk> chunks;
    if (roomForRf64) chunks.push_back({"JUNK", Bytes(28, 0), {}});
    chunks.push_back(pcmFmt(channels, 8000));
    chunks.insert(chunks.end(), copied.begin(), copied.end());
    chunks.push_back({"data", leSamples(samples), {}});
    return riffWave(chunks);
}

// The same as written into a pipe from input of unknown length.
Bytes streamingSizes(Bytes wave) {
    for (std::size_t i = 0; i < 4; ++i) wave[4 + i] = 0xFF;
    std::vector<std::size_t> at;
    const std::vector<Chunk> chunks = riffChunks(wave, &at);
    for (std::size_t i = 0; i < 4; ++i) wave[at.back() + 4 + i] = 0xFF;
    return wave;
}

std::string collapseSpaces(const std::string &text) { return std::regex_replace(text, std::regex("[ \t]+"), " "); }

bool have(const ScratchDir &dir, const std::string &program) { return dir.run("command -v " + program).status == 0; }

TEST_F(Tool, ChunksAreCopiedBeforeTheDataInTheirOrderWithPadBytes) {
    const Stream s = makeStream(0x11, 2, 512, 6, 0, 70);
    const std::vector<int16_t> samples = libraryDecode(s);
    // Odd sizes among them (inst is 7 bytes), kinds that are not copied
    // (JUNK, a wavl list, DISP), and chunks after the data.
    const Chunk info = infoList({{"INAM", "Door slam"}, {"IART", "Foley"}});
    const Chunk id3 = textChunk("id3 ", "ID3\x03tag"), inst{"inst", {60, 0, 0, 127, 0, 127, 0}, {}};
    const Chunk acid{"acid", randomBytes(24, 71), {}}, bext{"bext", randomBytes(31, 72), {}};
    const Chunk cue = cueChunk({100, 2000}), adtl = adtlList(1, "Hit"), smpl = smplChunk({{500, 3000}});
    const Chunk ixml = textChunk("iXML", "<BWFXML/>"), cart{"cart", randomBytes(9, 73), {}};
    const Chunk id3Upper = textChunk("ID3 ", "ID3\x04tg");
    const std::vector<Chunk> before = {info, id3, inst, acid, bext}, after = {cue, adtl, smpl, ixml, cart, id3Upper};
    std::vector<Chunk> layout = {{"JUNK", Bytes(10, 0), {}}, fmtChunk(s.fmt)};
    layout.insert(layout.end(), before.begin(), before.end());
    layout.push_back(factChunk(static_cast<uint32_t>(samples.size() / 2)));
    layout.push_back({"data", s.data, {}});
    layout.push_back(textChunk("LIST", "wavlslnt"));
    layout.insert(layout.end(), after.begin(), after.end());
    layout.push_back({"DISP", {8, 0, 0, 0}, {}});
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    writeBytes(in, riffWave(layout));

    std::vector<Chunk> all = before;
    all.insert(all.end(), after.begin(), after.end());
    const Bytes whole = expectedWave(2, all, samples), first = expectedWave(2, before, samples);
    struct Case {
        const char *name;
        std::string command;
        bool toStdout;
        Bytes want;
    } cases[] = {
        {"by name", tool(quote(in) + " " + quote(out)), false, whole},
        {"by name into a pipe", tool(quote(in) + " -") + " | cat", true, whole},
        // A pipe shows the chunks before the data as the reader passes them;
        // those after it are not seen.
        {"from a pipe", "cat " + quote(in) + " | " + tool("- " + quote(out)), false,
         expectedWave(2, before, samples, true)},
        {"pipe to pipe", "cat " + quote(in) + " | " + tool("- -") + " | cat", true, streamingSizes(first)},
        {"--no-metadata", tool("--no-metadata " + quote(in) + " " + quote(out)), false, expectedWave(2, {}, samples)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(out);
        const RunResult r = dir.run(c.command);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        const Bytes got = c.toStdout ? Bytes(r.out.begin(), r.out.end()) : readBytes(out);
        EXPECT_EQ(got, c.want);
    }

    // --info lists every chunk other than fmt, fact and data, copied or not.
    const RunResult text = dir.run(tool("--info " + quote(in)));
    ASSERT_EQ(text.status, 0) << text.err;
    std::vector<std::size_t> at;
    const std::vector<Chunk> inChunks = riffChunks(readBytes(in), &at);
    std::string line = "chunks: ";
    for (std::size_t i = 0; i < inChunks.size(); ++i) {
        const std::string &id = inChunks[i].id;
        if (id == "fmt " || id == "fact" || id == "data") continue;
        line += (line.size() > 8 ? ", \"" : "\"") + id + "\" (" + std::to_string(inChunks[i].body.size()) +
                " bytes at " + std::to_string(at[i] + 8) + ")";
    }
    EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << text.out;
    const RunResult json = dir.run(tool("--info --json " + quote(in)));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"decodable\":true,\"chunks\":[{\"id\":\"JUNK\",\"offset\":20,\"size\":10},"
                            "{\"id\":\"LIST\",\"offset\":" +
                            std::to_string(at[2] + 8) + ",\"size\":" + std::to_string(info.body.size()) + "},"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"id\":\"DISP\",\"offset\":" + std::to_string(at.back() + 8) +
                            ",\"size\":4}],\"chunks_left_out\":false}\n"),
              std::string::npos)
        << json.out;
    const RunResult piped = dir.run("cat " + quote(in) + " | " + tool("--info -"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("\"bext\" (31 bytes at " + std::to_string(at[6] + 8) +
                             ") (after the data: not seen on input that cannot seek)\n"),
              std::string::npos)
        << piped.out;
}

TEST_F(Tool, APartOfTheStreamLeavesOutTheChunksThatHoldPositions) {
    const Stream s = makeStream(0x11, 1, 256, 8, 0, 74);  // 4040 frames
    const Chunk info = infoList({{"INAM", "Loop"}}), bext{"bext", randomBytes(40, 75), {}};
    const Chunk cue = cueChunk({10, 900}), adtl = adtlList(2, "Tail"), smpl = smplChunk({{100, 3000}});
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    writeBytes(in, riffWave({fmtChunk(s.fmt), info, cue, adtl, smpl, bext, {"data", s.data, {}}}));
    const std::vector<int16_t> full = libraryDecode(s);
    const std::string warning =
        ": warning: left out the \"cue \", \"LIST adtl\" and \"smpl\" chunks: their sample "
        "positions count from the start of the whole stream, not of the part decoded\n";
    struct Case {
        const char *args;
        std::size_t first, count;
        bool whole;  // the positions still count from the output's first frame
    } cases[] = {
        {"", 0, 4040, true},
        {"--start 0", 0, 4040, true},
        {"--start 1000s", 1000, 3040, false},
        {"--duration 1000s", 0, 1000, false},
        {"--start -1000s", 3040, 1000, false},
        {"--start 10s --duration =20s", 10, 10, false},
    };
    for (const Case &c : cases) {
        for (bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.args) + (piped ? " piped" : ""));
            const std::string args = std::string(c.args) + " ";
            const RunResult r = dir.run(piped ? "cat " + quote(in) + " | " + tool(args + "- " + quote(out))
                                              : tool(args + quote(in) + " " + quote(out)));
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<int16_t> part(full.begin() + static_cast<std::ptrdiff_t>(c.first),
                                            full.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));
            const std::vector<Chunk> kept =
                c.whole ? std::vector<Chunk>{info, cue, adtl, smpl, bext} : std::vector<Chunk>{info, bext};
            EXPECT_EQ(readBytes(out), expectedWave(1, kept, part, piped));
            EXPECT_EQ(
                r.err.find((piped ? "adpcmdec: standard input" : "adpcmdec: " + in) + warning) != std::string::npos,
                !c.whole)
                << r.err;
            EXPECT_EQ(r.err.find("warning"), r.err.rfind("warning")) << r.err;  // one warning at most
        }
    }
}

TEST_F(Tool, PeersReadTheCopiedLoopsMarkersAndTags) {
    const bool sndfile = have(dir, "sndfile-convert") && have(dir, "sndfile-info"), ffmpeg = have(dir, "ffmpeg");
    const bool ffprobe = have(dir, "ffprobe");
    if (!sndfile && !ffmpeg) GTEST_SKIP() << "neither sndfile-convert nor ffmpeg is installed";
    // A PCM source with tags, two markers, a label and a loop, for the
    // encoders to carry into their ADPCM files.
    std::vector<int16_t> signal(2 * 8000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<int16_t>(static_cast<int>((i * 2654435761u) >> 20) % 20000 - 10000);
    const std::string source = dir.file("source.wav");
    writeBytes(source, riffWave({pcmFmt(2, 8000),
                                 infoList({{"INAM", "Bell tree"}, {"IART", "Sample maker"}}),
                                 cueChunk({1234, 5678}),
                                 smplChunk({{2345, 6789}}),
                                 adtlList(1, "Attack"),
                                 {"data", leSamples(signal), {}}}));
    struct Encoder {
        const char *name;
        bool present;
        std::string before, after;  // the command: BEFORE SOURCE AFTER ENCODED
        bool markersAndLoops;       // the encoder carries cue and smpl over
    } encoders[] = {
        {"sndfile-convert -ima-adpcm", sndfile, "sndfile-convert -ima-adpcm", "", true},
        {"sndfile-convert -ms-adpcm", sndfile, "sndfile-convert -ms-adpcm", "", true},
        // ffmpeg keeps the INFO tags and writes a bext chunk (its originator is
        // ffprobe's encoded_by); not cue or smpl.
        {"ffmpeg adpcm_ima_wav", ffmpeg, "ffmpeg -nostdin -loglevel error -y -i",
         "-c:a adpcm_ima_wav -write_bext 1 -metadata originator='Test bench'", false},
        {"ffmpeg adpcm_ms", ffmpeg, "ffmpeg -nostdin -loglevel error -y -i",
         "-c:a adpcm_ms -write_bext 1 -metadata originator='Test bench'", false},
    };
    const std::set<std::string> copiedKinds = {"LIST", "cue ", "smpl", "inst", "acid",
                                               "bext", "iXML", "cart", "id3 ", "ID3 "};
    for (const Encoder &e : encoders) {
        if (!e.present) continue;
        SCOPED_TRACE(e.name);
        const std::string encoded = dir.file("encoded.wav"), out = dir.file("out.wav");
        const std::string command = e.before + " " + quote(source) + " " + e.after + " " + quote(encoded);
        ASSERT_EQ(dir.run(command).status, 0) << command;
        std::vector<Chunk> want;
        for (const Chunk &c : riffChunks(readBytes(encoded)))
            if (copiedKinds.count(c.id) != 0) want.push_back(c);
        ASSERT_FALSE(want.empty());

        const RunResult r = dir.run(tool(quote(encoded) + " " + quote(out)));
        ASSERT_EQ(r.status, 0) << r.err;
        // Byte for byte, between fmt and data, with the samples of a decode
        // without them.
        const Bytes got = readBytes(out);
        std::vector<Chunk> chunks = riffChunks(got);
        ASSERT_GE(chunks.size(), 2u);
        EXPECT_EQ(chunks.front().id, "fmt ");
        EXPECT_EQ(chunks.back().id, "data");
        ASSERT_EQ(chunks.size(), want.size() + 2);
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(chunks[i + 1].id, want[i].id);
            EXPECT_EQ(chunks[i + 1].body, want[i].body) << want[i].id;
        }
        ASSERT_EQ(dir.run(tool("--no-metadata " + quote(encoded) + " " + quote(dir.file("bare.wav")))).status, 0);
        EXPECT_EQ(chunks.back().body, riffChunks(readBytes(dir.file("bare.wav"))).back().body);

        if (sndfile) {
            const std::string info = collapseSpaces(dir.run("sndfile-info " + quote(out)).out);
            EXPECT_NE(info.find("INAM : Bell tree"), std::string::npos) << info;
            if (e.markersAndLoops) {
                EXPECT_NE(info.find("Cue ID : 1 Pos : 1234"), std::string::npos) << info;
                EXPECT_NE(info.find("Cue ID : 2 Pos : 5678"), std::string::npos) << info;
                EXPECT_NE(info.find("Loop Count : 1"), std::string::npos) << info;
                EXPECT_NE(info.find("Start : 2345 End : 6789"), std::string::npos) << info;
            }
        }
        if (ffprobe) {
            const std::string probe =
                dir.run("ffprobe -v error -show_entries format_tags:chapters -of compact " + quote(out)).out;
            EXPECT_NE(probe.find("tag:title=Bell tree"), std::string::npos) << probe;
            EXPECT_NE(probe.find("tag:artist=Sample maker"), std::string::npos) << probe;
            if (e.markersAndLoops)
                EXPECT_NE(probe.find("chapter|id=1|time_base=1/8000|start=1234|"), std::string::npos) << probe;
            else
                EXPECT_NE(probe.find("tag:encoded_by=Test bench"), std::string::npos) << probe;
        }
    }
}

// The bytes held for chunks are bounded (16 MiB; lowered here through the
// decoder's settings): what does not fit is left out, with a warning.
TEST(CopiedChunks, WhatExceedsTheLimitIsLeftOutWithAWarning) {
    ScratchDir dir;
    adpcmdec_tool::Reporter reporter;
    adpcmdec_tool::DecodeSettings settings;
    settings.verbosity = adpcmdec_tool::Verbosity::Quiet;
    settings.copiedChunksLimit = 100;
    const Stream s = makeStream(2, 1, 256, 2, 0, 76);
    const std::vector<int16_t> samples = libraryDecode(s);
    const Chunk info = infoList({{"INAM", "Short"}}), smpl = smplChunk({{1, 2}}), ixml{"iXML", Bytes(40, 'x'), {}};
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    writeBytes(in, riffWave({fmtChunk(s.fmt), info, smpl, {"data", s.data, {}}, ixml}));
    testing::internal::CaptureStderr();
    ASSERT_EQ(adpcmdec_tool::decodeFile(in, out, settings, reporter), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readBytes(out), expectedWave(1, {info, smpl}, samples));  // 18 + 60 bytes; 40 more do not fit
    EXPECT_NE(err.find(": warning: left out the \"iXML\" chunk: adpcmdec copies at most 100 bytes of chunks\n"),
              std::string::npos)
        << err;

    // From a FIFO, the bytes before the data are kept as they pass, up to
    // the limit: a LIST behind 200 bytes of JUNK is past it.
    const std::string fifo = dir.file("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Bytes file = riffWave({fmtChunk(s.fmt), {"JUNK", Bytes(200, 0), {}}, info, {"data", s.data, {}}});
    std::thread feeder([&] { writeBytes(fifo, file); });
    testing::internal::CaptureStderr();
    const int status = adpcmdec_tool::decodeFile(fifo, out, settings, reporter);
    err = testing::internal::GetCapturedStderr();
    feeder.join();
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(readBytes(out), expectedWave(1, {}, samples, true));
    EXPECT_NE(err.find(": warning: left out the \"LIST\" chunk: of input that cannot seek only the first 100 "
                       "bytes are kept for chunks\n"),
              std::string::npos)
        << err;
}

}  // namespace
