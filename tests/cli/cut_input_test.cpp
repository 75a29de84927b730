// SPDX-License-Identifier: MIT
// Input whose size cannot be known before its end (standard input, a FIFO),
// cut short inside its last block: positions from the end mean the real
// end, a WAVE header written into a pipe claims no more than follows, the
// warnings are those a cut found at open gives, and --info says which
// counts are only claimed. Also a file that shrinks while it is read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "tool_fixture.h"

using namespace tool_testing;
namespace fs = std::filesystem;

namespace {

// The warning lines of a run, without the name of the input they are about.
std::vector<std::string> warnings(const std::string &err) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = err.substr(at, end - at);
        const std::size_t w = line.find(": warning: ");
        if (w != std::string::npos) lines.push_back(line.substr(w + 2));
    }
    return lines;
}

struct Layout {
    uint16_t tag, channels, blockAlign;
    bool fact;  // a fact chunk that trims the whole file's last block
};

// Small blocks, so that every byte of a last block is a case; 40 blocks
// hold more than the 1000 frames the ranges count from the end.
constexpr Layout kLayouts[] = {{0x11, 1, 36, false}, {0x11, 2, 40, true}, {2, 1, 39, true}, {2, 2, 46, false}};
constexpr std::size_t kBlocks = 40;

class CutInput : public Tool {
protected:
    // Under a sanitizer or wine each run costs many times more: every
    // fourth (eighth) cut point still covers each part of a block.
    static constexpr std::size_t kStride = kToolOnWindows ? 8 : kToolSanitized ? 4 : 1;

    static Bytes cutFile(const Layout &l, const Stream &s, std::size_t dataBytes) {
        std::vector<Chunk> chunks = {fmtChunk(s.fmt)};
        if (l.fact) chunks.push_back(factChunk(static_cast<uint32_t>(kBlocks * s.perBlock - 3)));
        Bytes data(s.data.begin(), s.data.begin() + static_cast<std::ptrdiff_t>(dataBytes));
        chunks.push_back({"data", data, static_cast<uint32_t>(s.data.size())});
        return riffWave(chunks);
    }
};

// The samples of a WAVE file written into a pipe: the header may give the
// sizes or the streaming ones, but never claim more than follows.
std::string samplesOfPipedWave(const std::string &wav) {
    if (wav.size() < 44) {
        ADD_FAILURE() << "no WAVE header";
        return {};
    }
    const Bytes head(wav.begin(), wav.begin() + 44);
    const uint32_t riffSize = getLe32(&head[4]), dataSize = getLe32(&head[40]);
    EXPECT_TRUE(riffSize == 0xFFFFFFFFu || riffSize == wav.size() - 8) << riffSize << " of " << wav.size();
    EXPECT_TRUE(dataSize == 0xFFFFFFFFu || dataSize == wav.size() - 44) << dataSize << " of " << wav.size();
    return wav.substr(44);
}

TEST_F(CutInput, EveryCutOfTheLastBlockReadsAsTheSameFileByPath) {
    const std::string path = dir.file("cut.wav"), fifo = dir.file("cut.fifo"), capture = dir.file("run");
    if (!kToolOnWindows) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Range {
        std::vector<std::string> args;
        // The frames [first, end) it selects of a stream of `total`.
        std::function<std::pair<uint64_t, uint64_t>(uint64_t total)> frames;
    };
    const auto before = [](uint64_t total, uint64_t n) { return total > n ? total - n : 0; };
    const std::vector<Range> ranges = {
        {{},
         [](uint64_t total) {
             return std::pair<uint64_t, uint64_t>{0, total};
         }},
        {{"--start", "-1000s"},
         [&](uint64_t total) {
             return std::pair{before(total, 1000), total};
         }},
        {{"--duration", "-1000s"},
         [&](uint64_t total) {
             return std::pair<uint64_t, uint64_t>{0, before(total, 1000)};
         }},
    };
    // Each case through standard input and through a FIFO, against the
    // same file decoded by its name.
    std::size_t cases = 0;
    auto check = [&](std::vector<std::string> argv, const Bytes &file, const std::string &want,
                     const std::vector<std::string> &wantWarnings, bool wave) {
        for (const bool throughFifo : {false, true}) {
            if (throughFifo && kToolOnWindows) continue;  // wine cannot open a POSIX FIFO by name
            SCOPED_TRACE(throughFifo ? "FIFO" : "standard input");
            std::vector<std::string> run = argv;
            run.insert(run.end(), {throughFifo ? fifo : "-", "-"});
            const RunResult r = runFed(run, file, capture, throughFifo ? &fifo : nullptr);
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string got = wave ? samplesOfPipedWave(r.out) : r.out;
            EXPECT_TRUE(got == want) << got.size() << " bytes of samples, not " << want.size();
            EXPECT_EQ(warnings(r.err), wantWarnings) << r.err;
            ++cases;
        }
    };
    for (const Layout &l : kLayouts) {
        const Stream s = makeStream(l.tag, l.channels, l.blockAlign, kBlocks, 0, 600u + l.tag + l.blockAlign);
        const std::size_t frameBytes = 2u * l.channels;
        for (std::size_t k = 0; k <= l.blockAlign; k += kStride) {
            SCOPED_TRACE(std::to_string(l.tag) + "/" + std::to_string(l.channels) + ", last block cut to " +
                         std::to_string(k) + " of " + std::to_string(l.blockAlign) + " bytes");
            const Bytes file = cutFile(l, s, (kBlocks - 1) * l.blockAlign + k);
            writeBytes(path, file);
            // By name the length is known at open; its positions from the
            // end are tested as slices of a full decode elsewhere.
            const RunResult byPath = runFed({kTool, "--raw", path, "-"}, {}, capture);
            ASSERT_EQ(byPath.status, 0) << byPath.err;
            const uint64_t total = byPath.out.size() / frameBytes;
            for (const Range &range : ranges) {
                std::string shown;
                for (const std::string &a : range.args) shown += a + " ";
                SCOPED_TRACE(shown);
                const auto [first, end] = range.frames(total);
                const std::string want = byPath.out.substr(first * frameBytes, (end - first) * frameBytes);
                std::vector<std::string> argv = {kTool};
                const bool wave = range.args.empty();  // WAVE into a pipe, else raw samples
                if (!wave) argv.push_back("--raw");
                argv.insert(argv.end(), range.args.begin(), range.args.end());
                check(argv, file, want, warnings(byPath.err), wave);
            }
            // Ranges that combine both ends, at a few cut points: against
            // the same range by name.
            if (k != 0 && k != l.blockAlign / 2 && k != l.blockAlign) continue;
            for (const std::vector<std::string> &args :
                 std::vector<std::vector<std::string>>{{"--start", "-1000s", "--duration", "=1200s"},
                                                       {"--start", "-1000s", "--duration", "100s"},
                                                       {"--start", "-1000s", "--duration", "-100s"},
                                                       {"--start", "100s", "--duration", "-1000s"}}) {
                std::vector<std::string> argv = {kTool, "--raw"};
                argv.insert(argv.end(), args.begin(), args.end());
                SCOPED_TRACE(args[1] + " " + args[3]);
                std::vector<std::string> named = argv;
                named.insert(named.end(), {path, "-"});
                const RunResult want = runFed(named, {}, capture);
                ASSERT_EQ(want.status, 0) << want.err;
                check(argv, file, want.out, warnings(want.err), false);
            }
            if (HasFatalFailure()) return;
        }
    }
    std::cout << "[ cut      ] " << cases << " runs on cut files through standard input"
              << (kToolOnWindows ? "" : " and a FIFO") << "\n";
}

TEST_F(CutInput, PeersReadTheStreamingFormToItsEnd) {
    // The WAVE header of a pipe whose input's length is not known has the
    // sizes 0xFFFFFFFF, which sox, ffmpeg and libsndfile all read to the
    // end, also beyond 4 GiB (sox then warns of a premature end, ffmpeg of
    // an ignored size and, unless the data fill its last 4096-byte packet,
    // a short packet).
    const Layout l = kLayouts[1];
    const Stream s = makeStream(l.tag, l.channels, l.blockAlign, kBlocks, 0, 652);
    const std::string path = dir.file("cut.wav"), streamed = dir.file("streamed.wav"), got = dir.file("peer.raw");
    writeBytes(path, cutFile(l, s, (kBlocks - 1) * l.blockAlign + 7));
    const RunResult byPath = dir.run(tool("-q --raw " + quote(path) + " -"));
    ASSERT_EQ(byPath.status, 0);
    ASSERT_EQ(dir.run("cat " + quote(path) + " | " + tool("-q - -") + " | cat >" + quote(streamed)).status, 0);
    const Bytes header = readBytes(streamed);
    ASSERT_GE(header.size(), 44u);
    ASSERT_EQ(getLe32(&header[4]), 0xFFFFFFFFu);
    ASSERT_EQ(getLe32(&header[40]), 0xFFFFFFFFu);
    const std::string rawOut = " -t raw -e signed -b 16 -L " + quote(got);
    struct Peer {
        const char *program;
        std::string fromPipe, fromFile;  // commands that write `got` as raw samples (or a WAVE file for sndfile)
    };
    const std::vector<Peer> peers = {
        {"sox", "cat " + quote(streamed) + " | sox -t wav -" + rawOut, "sox " + quote(streamed) + rawOut},
        {"ffmpeg",
         "cat " + quote(streamed) + " | ffmpeg -nostdin -loglevel warning -y -f wav -i - -f s16le " + quote(got),
         "ffmpeg -nostdin -loglevel warning -y -i " + quote(streamed) + " -f s16le " + quote(got)},
        {"sndfile-convert", "", "sndfile-convert -pcm16 " + quote(streamed) + " " + quote(got + ".wav")},
    };
    int found = 0;
    for (const Peer &peer : peers) {
        if (dir.run(std::string("command -v ") + peer.program).status != 0) continue;
        ++found;
        for (const std::string &command : {peer.fromPipe, peer.fromFile}) {
            if (command.empty()) continue;
            SCOPED_TRACE(command);
            std::filesystem::remove(got);
            const RunResult r = dir.run(command);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string samples =
                std::string(peer.program) == "sndfile-convert" ? readText(got + ".wav").substr(44) : readText(got);
            EXPECT_TRUE(samples == byPath.out) << samples.size() << " bytes, not " << byPath.out.size();
            if (!r.err.empty()) std::cout << "[ " << peer.program << " says ] " << r.err;
        }
    }
    if (found == 0) GTEST_SKIP() << "none of sox, ffmpeg and sndfile-convert is installed";
}

TEST_F(CutInput, InfoSaysWhichCountsAreOnlyClaimed) {
    const Layout l = kLayouts[0];
    const Stream s = makeStream(l.tag, l.channels, l.blockAlign, kBlocks, 0, 650);
    const Bytes file = cutFile(l, s, 10 * l.blockAlign);
    const std::string path = dir.file("cut.wav"), capture = dir.file("run");
    writeBytes(path, file);
    // By name the file's size is known, and so are the counts.
    RunResult r = runFed({kTool, "--info", path}, {}, capture);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("blocks: 10\ndata bytes: 360 (the data chunk claims 1440)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duration: 0.081 s (650 samples per channel)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("claimed)"), std::string::npos) << r.out;
    // Through a pipe they are the header's claim until its end.
    r = runFed({kTool, "--info", "-"}, file, capture);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("blocks: 40 (claimed)\ndata bytes: 1440 (claimed)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("duration: 0.325 s (2600 samples per channel, claimed)\n"), std::string::npos) << r.out;
    r = runFed({kTool, "--info", "--json", "-"}, file, capture);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"frames\":2600,\"duration_seconds\":0.325000,\"counts_claimed\":true,"), std::string::npos)
        << r.out;
    // Standard input redirected from the file has its size.
    r = dir.run(tool("--info --json - <" + quote(path)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"frames\":650,\"duration_seconds\":0.081250,\"counts_claimed\":false,"), std::string::npos)
        << r.out;
}

TEST_F(CutInput, AFileThatShrinksWhileReadWarnsAsOneCutBefore) {
    if (kToolOnWindows) GTEST_SKIP() << "needs a POSIX FIFO to hold the run while the file shrinks";
    // 2000 blocks decode to 4 MB; the run writes them into a FIFO that the
    // test drains slowly, so it is still near the start when the file is
    // cut to half its data.
    const Stream s = makeStream(0x11, 1, 256, 2000, 0, 651);
    const std::string in = dir.file("in.wav"), fifo = dir.file("out.fifo");
    const Bytes file = riffWave({fmtChunk(s.fmt), {"data", s.data, std::nullopt}});
    writeBytes(in, file);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string err = dir.file("err.txt");
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int inFd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = spawnProcess({kTool, "--raw", in, fifo}, inFd, errFd, errFd);
    ::close(errFd);
    ::close(inFd);
    ASSERT_GT(pid, 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string got(4096, '\0');
    std::size_t have = 0;
    while (have < got.size()) {
        const ssize_t n = ::read(reader, got.data() + have, got.size() - have);
        ASSERT_GT(n, 0);
        have += static_cast<std::size_t>(n);
    }
    // Let the run fill the FIFO and wait in its write, far before the cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t cut = file.size() - s.data.size() + 1000 * 256 + 100;
    ASSERT_EQ(::truncate(in.c_str(), static_cast<off_t>(cut)), 0);
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_EQ(waitExit(pid), 0);
    // The same samples and the same warning as the file cut before the run.
    const RunResult before = dir.run(tool("--raw " + quote(in) + " -"));
    ASSERT_EQ(before.status, 0);
    EXPECT_EQ(got.size(), before.out.size());
    EXPECT_TRUE(got == before.out);
    EXPECT_EQ(warnings(readText(err)), warnings(before.err)) << readText(err);
    EXPECT_EQ(warnings(before.err), std::vector<std::string>{"warning: the data chunk claims 512000 bytes but the file "
                                                             "ends after 256100; decoded what is there"});
}

}  // namespace
