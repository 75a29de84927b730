// SPDX-License-Identifier: MIT
// Many files in one run: -d DIR and -j N, checks made before any work, one
// failing file among good ones, a killed batch; --info on several files and
// as JSON; what -q and -v change.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tool_fixture.h"

using namespace tool_testing;
namespace fs = std::filesystem;

namespace {

// Runs the command-line tool through a shell on files made in a scratch folder, then checks its
// exit status, its two output streams and the files it leaves. Many tests take their inputs from
// one helper, which makes the same bytes for the same index, so that a test can rebuild an input
// and compare. In these tests status 1 is a refused command, 2 an input of the wrong format, and 3
// a missing file or folder. Tests that need links, signals or a terminal are skipped, or leave
// that part out, where the tool is a Windows program.
class Batch : public Tool {
protected:
    // `count` small files of the four layouts in dir/in, named f000.wav...
    std::vector<std::string> makeInputs(std::size_t count) {
        fs::create_directory(dir.file("in"));
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            // The tag changes with every file and the channel count with every second one, so four
            // files in a row cover IMA mono, Microsoft mono, IMA stereo and Microsoft stereo.
            const uint16_t tag = i % 2 == 0 ? 0x11 : 2;
            const auto channels = static_cast<uint16_t>(1 + (i / 2) % 2);
            char name[32];
            // Three digits keep the sorted order of names equal to the order of making.
            std::snprintf(name, sizeof name, "in/f%03zu.wav", i);
            names.push_back(dir.file(name));
            // The lengths vary too: file 4 has 1 + 4 % 3 = 2 whole blocks and 4 % 5 * 7 = 28 bytes
            // of a partial one.
            writeBytes(names.back(), plainFile(makeStream(tag, channels, 256, 1 + i % 3, i % 5 * 7,
                                                          700u + static_cast<uint32_t>(i))));
        }
        return names;
    }
    static std::string joined(const std::vector<std::string> &paths) {
        std::string s;
        // Every path brings its own leading space, so the result can follow an option directly.
        for (const std::string &p : paths) s += " " + quote(p);
        return s;
    }
    std::vector<std::string> listing(const std::string &folder) const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.file(folder))) names.push_back(e.path().filename().string());
        // A directory is read in no particular order, so the names are sorted before they are
        // compared. Names that begin with a dot are listed as well, which lets a temporary file
        // left behind show up.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Batch, TwoHundredFilesEqualTwoHundredSingleRuns) {
    const std::vector<std::string> inputs = makeInputs(200);
    fs::create_directory(dir.file("single"));
    const RunResult single =
        dir.run("for f in " + quote(dir.file("in")) + "/*.wav; do " +
                tool("-q \"$f\" " + quote(dir.file("single")) + "/\"${f##*/}\"") + " || exit 1; done");
    ASSERT_EQ(single.status, 0) << single.err;
    // The default number of jobs, one job, and several given in the long form must all give the
    // same files.
    for (const char *jobs : {"", "-j 1 ", "--jobs=7 "}) {
        SCOPED_TRACE(jobs);
        // Starts from an empty folder, or outputs of the previous round could stand in for missing
        // ones.
        fs::remove_all(dir.file("out"));
        fs::create_directory(dir.file("out"));
        const RunResult r = dir.run(tool(std::string(jobs) + "-d " + quote(dir.file("out")) + joined(inputs)));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 200) << "one summary line per file";
        // The names are compared first, so that a missing or extra file is reported as such before
        // any contents are read.
        ASSERT_EQ(listing("out"), listing("single"));
        for (const std::string &name : listing("single"))
            ASSERT_EQ(readBytes(dir.file("out/" + name)), readBytes(dir.file("single/" + name))) << name;
    }
}

TEST_F(Batch, RawOutputsAreNamedRaw) {
    const std::vector<std::string> inputs = makeInputs(2);
    fs::create_directory(dir.file("out"));
    const RunResult r = dir.run(tool("--raw --output-dir=" + quote(dir.file("out")) + joined(inputs)));
    ASSERT_EQ(r.status, 0) << r.err;
    // The extension of the input is replaced, not added to.
    EXPECT_EQ(listing("out"), (std::vector<std::string>{"f000.raw", "f001.raw"}));
}

TEST_F(Batch, CollisionsAndAMissingFolderAreRefusedBeforeAnyWork) {
    const std::vector<std::string> inputs = makeInputs(3);
    fs::create_directory(dir.file("other"));
    fs::copy_file(inputs[1], dir.file("other/f001.wav"));
    // The names differ here, but both f002.wav and f002.adpcm would become f002.wav in the output
    // folder.
    fs::copy_file(inputs[2], dir.file("other/f002.adpcm"));
    fs::create_directory(dir.file("out"));
    const std::string out = quote(dir.file("out"));
    RunResult r = dir.run(tool("-d " + out + joined(inputs) + " " + quote(dir.file("other/f001.wav"))));
    EXPECT_EQ(r.status, 1);
    // The message names the later argument first, then the one it collides with.
    EXPECT_NE(r.err.find(dir.file("other/f001.wav") + " and " + inputs[1] + " would both be written to"),
              std::string::npos)
        << r.err;
    r = dir.run(tool("-d " + out + joined(inputs) + " " + quote(dir.file("other/f002.adpcm"))));
    EXPECT_EQ(r.status, 1);
    // Covers both refusals above: even the files without a collision were not decoded.
    EXPECT_TRUE(listing("out").empty());

    // The input folder as the output folder: each output would be its input.
    r = dir.run(tool("-d " + quote(dir.file("in")) + joined(inputs)));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    // The first input is built again from the values makeInputs uses for index 0, to show that it
    // was not overwritten.
    EXPECT_EQ(readBytes(inputs[0]), plainFile(makeStream(0x11, 1, 256, 1, 0, 700)));

    r = dir.run(tool("-d " + quote(dir.file("nowhere")) + joined(inputs)));
    EXPECT_EQ(r.status, 3);
    // The missing folder is reported and not created.
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

TEST_F(Batch, OutputsThatAreOneFileThroughLinksAreRefusedBeforeAnyWork) {
    if (kToolOnWindows) GTEST_SKIP() << "links made on Linux are not links to a Windows program under wine";
    const std::vector<std::string> inputs = makeInputs(2);
    fs::create_directory(dir.file("in/other"));
    // The copies get different names, so the outputs one.wav and two.wav collide only through the
    // links made below.
    fs::copy_file(inputs[0], dir.file("in/other/one.wav"));
    fs::copy_file(inputs[1], dir.file("in/other/two.wav"));
    const std::string one = dir.file("in/other/one.wav"), two = dir.file("in/other/two.wav");
    const std::string out = dir.file("out");
    struct Case {
        const char *name;
        std::function<void()> make;  // links out/one.wav and out/two.wav to one file
    };
    const std::vector<Case> cases = {
        {"a symbolic link to the other",
         [&] {
             writeBytes(out + "/two.wav", {'o', 'l', 'd'});
             // A relative target is resolved from the folder that holds the link, so this one
             // leads to out/two.wav.
             fs::create_symlink("two.wav", out + "/one.wav");
         }},
        {"a hard link",
         [&] {
             writeBytes(out + "/two.wav", {'o', 'l', 'd'});
             fs::create_hard_link(out + "/two.wav", out + "/one.wav");
         }},
        {"two links to a file not made yet",
         [&] {
             // Neither link has a file behind it yet, so there is no existing file by which to see
             // that they are the same. The targets are also spelled differently, one relative and
             // one with a detour through "..", and only resolving both shows the one path
             // real/x.wav.
             fs::create_directory(out + "/real");
             fs::create_symlink("real/x.wav", out + "/one.wav");
             fs::create_symlink(out + "/real/../real/x.wav", out + "/two.wav");
         }},
        {"a linked folder",
         [&] {
             fs::create_directory(dir.file("elsewhere"));
             // The link leads back to the output folder itself, so one.wav reaches out/two.wav
             // through another folder. That file does not exist yet either.
             fs::create_directory_symlink(out, dir.file("elsewhere/linked"));
             fs::create_symlink(dir.file("elsewhere/linked/two.wav"), out + "/one.wav");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        // This folder lies outside the output folder, so it has to be removed separately.
        // remove_all deletes a symbolic link itself and does not follow it.
        fs::remove_all(dir.file("elsewhere"));
        fs::create_directory(out);
        c.make();
        // Everything in the output folder before the run, links included; the same list afterwards
        // shows that nothing was added or removed.
        std::vector<std::string> before;
        for (const auto &e : fs::recursive_directory_iterator(out)) before.push_back(e.path().string());
        const RunResult r = dir.run(tool("-d " + quote(out) + " " + quote(one) + " " + quote(two)));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(two + " and " + one + " would both be written to"), std::string::npos) << r.err;
        std::vector<std::string> after;
        for (const auto &e : fs::recursive_directory_iterator(out)) after.push_back(e.path().string());
        EXPECT_EQ(after, before);
        // exists() follows links, so this applies to the first two cases only. In the others no
        // file stands behind the name, and the lists above are the check.
        if (fs::exists(out + "/two.wav")) EXPECT_EQ(readBytes(out + "/two.wav"), (Bytes{'o', 'l', 'd'}));
    }
}

TEST_F(Batch, NoClobberKeepsExistingOutputsAndGoesOn) {
    const std::vector<std::string> inputs = makeInputs(3);
    fs::create_directory(dir.file("out"));
    const std::string out = dir.file("out");
    ASSERT_EQ(dir.run(tool("-q -d " + quote(out) + joined(inputs))).status, 0);
    // The first run's output serves as the reference for the file that later runs have to make
    // again.
    const Bytes made = readBytes(out + "/f001.wav");
    fs::remove(out + "/f001.wav");
    writeBytes(out + "/f000.wav", {'o', 'l', 'd'});
    fs::remove(out + "/f002.wav");
    const bool links = !kToolOnWindows;  // Linux links are plain files under wine
    if (links) {
        writeBytes(dir.file("target.wav"), {'o', 'l', 'd', '2'});
        // An output that is a link to an existing file counts as existing: neither the link nor
        // the file behind it may be replaced.
        fs::create_symlink(dir.file("target.wav"), out + "/f002.wav");
    }
    // The last form joins two short options in one argument, -n and -j2.
    for (const char *form : {"-n", "--no-clobber", "-nj2"}) {
        SCOPED_TRACE(form);
        const RunResult r = dir.run(tool(std::string(form) + " -d " + quote(out) + joined(inputs)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("f000.wav: not replaced: it exists (--no-clobber)\n"), std::string::npos) << r.err;
        EXPECT_EQ(readBytes(out + "/f000.wav"), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(readBytes(out + "/f001.wav"), made);  // a missing one is made
        if (links) {
            EXPECT_NE(r.err.find(out + "/f002.wav: not replaced"), std::string::npos) << r.err;
            EXPECT_EQ(readBytes(dir.file("target.wav")), (Bytes{'o', 'l', 'd', '2'}));
        }
        // Removed again so that the next form has a missing output to make.
        fs::remove(out + "/f001.wav");
    }
    // A single run, quiet: nothing said, nothing written.
    const RunResult r = dir.run(tool("-qn " + quote(inputs[0]) + " " + quote(out + "/f000.wav")));
    // A file that was kept is a success, not an error, also in a single run.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readBytes(out + "/f000.wav"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(Batch, RecursiveDecodesAFolderTreeIntoTheSameRelativePaths) {
    // A game-asset dump: ADPCM WAVE files under any extension, PCM WAVE and
    // other files beside them, an empty folder, and a link to a folder
    // outside the tree.
    const std::string in = dir.file("assets");
    for (const char *folder : {"assets/sfx/deep", "assets/music", "assets/empty", "elsewhere"})
        fs::create_directories(dir.file(folder));
    const std::vector<std::pair<std::string, Stream>> adpcm = {
        {"assets/a.wav", makeStream(0x11, 1, 256, 2, 0, 801)},
        {"assets/sfx/b.wav", makeStream(2, 2, 512, 2, 0, 802)},
        {"assets/sfx/deep/c.adp", makeStream(0x11, 2, 512, 3, 0, 803)},
        {"elsewhere/d.wav", makeStream(2, 1, 256, 1, 0, 804)},
    };
    for (const auto &[name, s] : adpcm) writeBytes(dir.file(name), plainFile(s));
    FmtFields pcm;
    pcm.tag = 1;
    pcm.blockAlign = 2;
    pcm.bits = 16;
    // A valid WAVE file whose format is PCM, so it has to be skipped for its format and not for
    // its structure.
    writeBytes(dir.file("assets/music/pcm.wav"), riffWave({fmtChunk(pcm), {"data", Bytes(64, 0), std::nullopt}}));
    writeBytes(dir.file("assets/readme.txt"), {'h', 'i', '\n'});
    const bool links = !kToolOnWindows;  // Linux links are plain files to a Windows program under wine
    // The file behind this link must not be decoded: d.wav is absent from the expected outputs,
    // which shows that the link is not followed.
    if (links) fs::create_directory_symlink(dir.file("elsewhere"), dir.file("assets/linked"));

    const std::string out = dir.file("out");
    fs::create_directory(out);
    const RunResult r = dir.run(tool("-r -j2 -d " + quote(out) + " " + quote(in)));
    ASSERT_EQ(r.status, 0) << r.err;
    // The two are pcm.wav and readme.txt. They do not make the run fail.
    EXPECT_NE(r.err.find("adpcmdec: skipped 2 files that are not ADPCM WAVE\n"), std::string::npos) << r.err;
    std::vector<std::string> made;
    // Relative paths in generic form have forward slashes on every system, so one expected list
    // serves for all.
    for (const auto &e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) made.push_back(e.path().lexically_relative(out).generic_string());
    std::sort(made.begin(), made.end());
    // The folders are kept below the output folder, and c.adp becomes c.wav.
    EXPECT_EQ(made, (std::vector<std::string>{"a.wav", "sfx/b.wav", "sfx/deep/c.wav"}));
    // The sorted outputs are in the order of the first three entries of the table, so one index
    // serves both. The fourth entry is the file behind the link.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(adpcm[i].first);
        const Stream &s = adpcm[i].second;
        // The samples must equal what the library gives for the same stream when called directly.
        EXPECT_EQ(pcmWaveSamples(readBytes(out + "/" + made[i]), s.fmt.channels, 8000), libraryDecode(s));
    }

    // Files and folders together; -v names what it skips.
    const std::string out2 = dir.file("out2");
    fs::create_directory(out2);
    // A file named directly goes to the top of the output folder. For a folder, the paths start
    // below it: sfx/b.wav becomes b.raw and not sfx/b.raw.
    const RunResult mixed = dir.run(tool("-rv --raw -d " + quote(out2) + " " + quote(dir.file("assets/a.wav")) + " " +
                                         quote(dir.file("assets/sfx"))));
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_TRUE(fs::exists(out2 + "/a.raw"));
    EXPECT_TRUE(fs::exists(out2 + "/b.raw"));
    EXPECT_TRUE(fs::exists(out2 + "/deep/c.raw"));
    // Both inputs hold nothing but ADPCM files, so even -v has no skipped file to name.
    EXPECT_EQ(mixed.err.find("skipped"), std::string::npos) << mixed.err;
    // The outputs exist from the first run, and -n leaves them alone. Only the lines about skipped
    // files matter here.
    const RunResult verbose = dir.run(tool("-rvn -d " + quote(out) + " " + quote(in)));
    // (The folder's part of the names is in the system's own form.)
    EXPECT_NE(verbose.err.find("pcm.wav: skipped: unsupported format PCM (0x0001)\n"), std::string::npos)
        << verbose.err;
    EXPECT_NE(verbose.err.find("readme.txt: skipped: not a RIFF WAVE file\n"), std::string::npos) << verbose.err;

    // Two files of a tree that would make one output are refused before any work.
    writeBytes(dir.file("assets/sfx/b.adp"), plainFile(adpcm[1].second));
    const std::string out3 = dir.file("out3");
    fs::create_directory(out3);
    const RunResult clash = dir.run(tool("-r -d " + quote(out3) + " " + quote(in)));
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find(" would both be written to"), std::string::npos) << clash.err;
    EXPECT_TRUE(fs::is_empty(out3));
    // Without -r a folder is not a file.
    EXPECT_EQ(dir.run(tool("-d " + quote(out3) + " " + quote(in))).status, 3);
}

// Runs a shell command with its standard streams on a new terminal, as a
// user at a terminal runs it; returns what the terminal showed (the
// terminal turns each "\n" into "\r\n").
std::string onTerminal(const std::string &command) {
    // forkpty gives the child a new terminal for its input, output and errors, and the parent the
    // master end, from which everything shown is read.
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    std::string got;
    // When no child could be started there is nothing to read or wait for; the empty result is
    // left to the caller's checks.
    if (pid < 0) return got;
    char buffer[4096];
    // Reads until the child's side is closed. Linux reports that as an error rather than an end of
    // file, so any result of 0 or less ends the loop.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    // Waits only after reading everything: a child with much to show would block on a full
    // terminal buffer and never exit. A status other than 0 fails the test here, so callers check
    // only the text.
    EXPECT_EQ(waitExit(pid), 0) << got;
    return got;
}

TEST_F(Batch, AProgressLineOnATerminalOnly) {
    if (kToolOnWindows) GTEST_SKIP() << "a Windows program under wine sees no console in a POSIX terminal";
    const std::vector<std::string> inputs = makeInputs(40);
    fs::create_directory(dir.file("out"));
    const std::string batch = tool("-j 3 -d " + quote(dir.file("out")) + joined(inputs));
    // One line, redrawn in place (carriage returns, no new lines between),
    // ending at the whole count; the summaries are written above it.
    std::string shown = onTerminal(batch);
    // Finds the last redraw of the line; the leading carriage return is what puts it over the one
    // before.
    const std::size_t last = shown.rfind("\radpcmdec: 40/40 files, 0:0");
    ASSERT_NE(last, std::string::npos) << shown;
    EXPECT_NE(shown.find(" files/s", last), std::string::npos) << shown;
    // The only line feed after the last redraw is the very last character shown.
    EXPECT_EQ(shown.find('\n', last), shown.size() - 1) << "the final state stays, on its own line";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 41) << shown;  // 40 summaries and the progress line
    // None with -q, nor when standard error is not the terminal.
    shown = onTerminal(tool("-q -j 3 -d " + quote(dir.file("out")) + joined(inputs)));
    EXPECT_EQ(shown, "");
    // The redirection is part of the command the shell runs, so standard error is a file while
    // input and output are still the terminal.
    shown = onTerminal(batch + " 2>" + quote(dir.file("log")));
    EXPECT_EQ(shown, "");
    // The file holds the summaries, but nothing of the progress line, whose count is followed by
    // "files,".
    EXPECT_EQ(readText(dir.file("log")).find("files,"), std::string::npos);
}

TEST_F(Batch, PathsInTheSystemsOwnFormRelativeAndAbsolute) {
    // On Windows with backslashes (and a drive letter: wine shows the root
    // as Z:), elsewhere with slashes.
    const char sep = kToolOnWindows ? '\\' : '/';
    // Turns a Linux path into the form the tested program expects: /tmp/x becomes Z:\tmp\x for a
    // Windows program. Elsewhere the path is returned as it is.
    auto native = [&](std::string p) {
        if (kToolOnWindows && !p.empty() && p[0] == '/') p = "Z:" + p;
        if (kToolOnWindows) std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    };
    fs::create_directories(dir.file("sub/a"));
    const Stream s = makeStream(0x11, 2, 512, 2, 0, 805);
    writeBytes(dir.file("sub/a/x.wav"), plainFile(s));
    const std::vector<int16_t> want = libraryDecode(s);
    // Each command runs from the scratch folder, so that the relative paths below have a known
    // base.
    const std::string cd = "cd " + quote(dir.path().string()) + " && ";
    struct Case {
        std::string args, made;  // the output expected, relative to the scratch folder
    };
    auto q = [&](const std::string &p) { return quote(native(p)); };
    // Relative and absolute paths, a trailing separator, and "." and ".." inside a path must all
    // lead to the same places. With -r the output keeps the path below the named folder, so
    // sub/a/x.wav becomes a/x.wav.
    const std::vector<Case> cases = {
        {"-d out " + q("sub/a/x.wav"), "out/x.wav"},
        {"-d " + q(dir.file("out")) + " " + q(dir.file("sub/a/x.wav")), "out/x.wav"},
        {"-d " + q("out/") + " " + q("./sub/a/../a/x.wav"), "out/x.wav"},
        {"-r -d out " + q("sub"), "out/a/x.wav"},
        {"-r -d " + q(dir.file("out")) + " " + quote(native(dir.file("sub")) + sep), "out/a/x.wav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(dir.file("out"));
        // Emptied for each case, as several of them write the same file.
        fs::create_directory(dir.file("out"));
        const RunResult r = dir.run(cd + tool("-q " + c.args));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pcmWaveSamples(readBytes(dir.file(c.made)), 2, 8000), want);
    }
}

TEST_F(Batch, TheCurrentFolderAsOutputUnlessAnOutputIsItsInput) {
    const std::vector<std::string> inputs = makeInputs(2);  // in/f000.wav, in/f001.wav
    fs::copy_file(inputs[1], dir.file("in/g.adp"));
    const std::string cd = "cd " + quote(dir.file("in")) + " && ";
    fs::create_directory(dir.file("in/sub"));
    fs::copy_file(inputs[0], dir.file("in/sub/h.wav"));
    // The output folder is also where g.adp lies, but the outputs are g.wav and h.wav, and neither
    // is an input of this run.
    RunResult r = dir.run(cd + tool("-q -d . g.adp sub/h.wav"));
    EXPECT_EQ(r.status, 0) << r.err;
    // References made by single runs from the originals: g.adp is a copy of the second input and
    // h.wav of the first.
    ASSERT_EQ(dir.run(tool("-q " + quote(inputs[1]) + " " + quote(dir.file("g.ref")))).status, 0);
    ASSERT_EQ(dir.run(tool("-q " + quote(inputs[0]) + " " + quote(dir.file("h.ref")))).status, 0);
    EXPECT_EQ(readBytes(dir.file("in/g.wav")), readBytes(dir.file("g.ref")));
    EXPECT_EQ(readBytes(dir.file("in/h.wav")), readBytes(dir.file("h.ref")));
    // Now f000.wav would be written over itself, which refuses the whole run although g.adp alone
    // would be fine.
    r = dir.run(cd + tool("-q -d . g.adp f000.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("f000.wav: the output file "), std::string::npos) << r.err;
}

TEST_F(Batch, AFailingFileDoesNotStopTheOthers) {
    const std::vector<std::string> inputs = makeInputs(2);
    const std::string bad = dir.file("in/bad.wav");
    // Four bytes that are no RIFF header: the file can be opened but not decoded, which by itself
    // gives status 2.
    writeBytes(bad, {'n', 'o', 'p', 'e'});
    const std::string missing = dir.file("in/missing.wav");
    fs::create_directory(dir.file("out"));
    // The bad files stand between the good ones, so the last input shows whether the run goes on
    // after them, both with one job and with several.
    for (const char *jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        const RunResult r = dir.run(tool(std::string(jobs) + " -d " + quote(dir.file("out")) + " " + quote(inputs[0]) +
                                         " " + quote(bad) + " " + quote(missing) + " " + quote(inputs[1])));
        EXPECT_EQ(r.status, 3);  // the worst: the missing file
        EXPECT_NE(r.err.find("adpcmdec: " + bad + ": not a RIFF WAVE file\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("adpcmdec: " + missing + ": No such file or directory\n"), std::string::npos) << r.err;
        // Neither failing input leaves an output behind.
        EXPECT_EQ(listing("out"), (std::vector<std::string>{"f000.wav", "f001.wav"}));
    }
}

TEST_F(Batch, AKilledBatchLeavesNoPartialOutput) {
    if (kToolOnWindows) GTEST_SKIP() << "Windows has no SIGTERM (Ctrl+C reaches the tool's console handler instead)";
    std::vector<std::string> inputs = makeInputs(6);
    // One input is a FIFO the shell keeps open: its decode waits, with its
    // temporary file in place, until the batch is killed.
    const std::string fifo = dir.file("in/slow.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Stream s = makeStream(0x11, 1, 256, 4, 0, 799);
    const std::string streamed = dir.file("streamed.wav");
    // The data chunk claims 0xFFFFFFFF bytes, far more than the stream has, so the decode waits
    // for more input while the shell holds the FIFO open.
    writeBytes(streamed, riffWave({fmtChunk(s.fmt), {"data", s.data, 0xFFFFFFFFu}}));
    // Placed third, among the first files of a batch with three jobs, with other files still to
    // come after it.
    inputs.insert(inputs.begin() + 2, fifo);
    fs::create_directory(dir.file("out"));
    // The pattern stays outside the quotes so that the shell expands it.
    const std::string temp = quote(dir.file("out")) + "/.adpcmdec-??????";
    // The batch runs in the background while the shell opens the FIFO on descriptor 3, writes the
    // stream and keeps the descriptor open. It then polls for up to 200 * 0.05 = 10 seconds until
    // a temporary file exists and six outputs are done; ls leaves out names with a leading dot, so
    // the temporary file is not counted. "started" is printed only if that file is there just
    // before the signal. The descriptor is closed last, or the decode could end normally.
    const RunResult r =
        dir.run(tool("-j 3 -d " + quote(dir.file("out")) + joined(inputs)) + " 2>/dev/null & p=$!; exec 3>" +
                quote(fifo) + "; cat " + quote(streamed) + " >&3; i=0; while [ $i -lt 200 ] && { ! ls " + temp +
                " >/dev/null 2>&1 || [ $(ls " + quote(dir.file("out")) +
                " | wc -l) -lt 6 ]; }; do sleep 0.05; i=$((i+1)); done; ls " + temp +
                " >/dev/null 2>&1 && echo started; kill -TERM $p; wait $p; echo status $?; exec 3>&-");
    // 143 is 128 + 15, the shell's status for a process ended by SIGTERM.
    EXPECT_EQ(r.out, "started\nstatus 143\n");
    // listing() does include names with a leading dot, so a count of six also shows that the
    // temporary file is gone.
    EXPECT_EQ(listing("out").size(), 6u) << "the other files are done, the FIFO's is not";
    // What is there is complete; nothing is half-written.
    for (const std::string &name : listing("out")) {
        SCOPED_TRACE(name);
        // The length of a name such as f000.wav. The name slow.wav is as long, so it is ruled out
        // separately.
        ASSERT_EQ(name.size(), 8u);
        EXPECT_NE(name, "slow.wav");
        const Bytes got = readBytes(dir.file("out/" + name));
        // The data size stands at byte 40 of the 44-byte header and must equal the bytes that
        // follow, so the header of every output was finished.
        EXPECT_EQ(getLe32(&got[40]), got.size() - 44);
    }
}

TEST_F(Batch, InfoDescribesEveryFileAndJsonIsOneObjectEach) {
    const std::vector<std::string> inputs = makeInputs(2);
    const std::string bad = dir.file("in/bad.wav");
    writeBytes(bad, {'n', 'o', 'p', 'e'});
    RunResult r = dir.run(tool("--info " + quote(inputs[0]) + " " + quote(bad) + " " + quote(inputs[1])));
    EXPECT_EQ(r.status, 2);
    // The error goes to standard error alone, and the descriptions of the good files before and
    // after it are still complete.
    EXPECT_EQ(r.err, "adpcmdec: " + bad + ": not a RIFF WAVE file\n");
    EXPECT_EQ(r.out.find("file: " + inputs[0] + "\n"), 0u) << r.out;
    // An empty line separates the description of one file from the next.
    EXPECT_NE(r.out.find("\n\nfile: " + inputs[1] + "\n"), std::string::npos) << r.out;

    // A name that needs escaping, and a byte that is not UTF-8.
    if (kToolOnWindows) GTEST_SKIP() << "the rest needs '\"' and '\\' in a file name, which Windows names cannot hold";
    // The name holds a quote, a backslash and the byte 0xFF, which occurs nowhere in UTF-8.
    const std::string odd = dir.file("in/we\"ird\\na\xffme.wav");
    const Stream s = makeStream(2, 2, 512, 3, 100, 41);
    // Three blocks of 2 + 498 = 500 frames and a partial one of 100 bytes, with 2 + 86 = 88
    // frames, make 1588. The fact count of 1550 is below that, so it sets the length: 1550 / 8000
    // = 0.19375 seconds.
    writeBytes(odd, riffWave({fmtChunk(s.fmt), factChunk(1550), {"data", s.data, std::nullopt}}));
    r = dir.run(tool("--info --json " + quote(odd) + " " + quote(inputs[0])));
    ASSERT_EQ(r.status, 0) << r.err;
    // The quote and the backslash each get a backslash in JSON, and the invalid byte becomes the
    // escape for the replacement character U+FFFD.
    const std::string escaped = dir.file("in/we\\\"ird\\\\na\\ufffdme.wav");
    // The first object with its line feed; its length is also where the second one has to start.
    const std::string first = r.out.substr(0, r.out.find('\n') + 1);
    EXPECT_EQ(first,
              "{\"file\":\"" + escaped +
                  "\",\"format\":\"Microsoft ADPCM\",\"format_tag\":2,\"extensible\":false,\"container\":\"RIFF\","
                  "\"channels\":2,"
                  "\"sample_rate\":8000,\"block_align\":512,\"bits_per_sample\":4,\"samples_per_block\":500,"
                  "\"samples_per_block_declared\":500,\"coefficient_pairs\":7,\"blocks\":3,"
                  "\"partial_block_bytes\":100,\"data_bytes\":1636,\"data_bytes_claimed\":1636,"
                  "\"fact_samples\":1550,\"fact_ignored\":false,\"frames\":1550,\"duration_seconds\":0.193750,"
                  "\"counts_claimed\":false,\"decodable\":true,\"chunks\":[],\"chunks_left_out\":false}\n");
    // One line for each file, so line feeds within names or values would show here.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_EQ(r.out.find("{\"file\":\"" + inputs[0] + "\""), first.size()) << r.out;
}

TEST_F(Batch, InfoDescribesPcm) {
    FmtFields pcm;
    pcm.tag = 1;
    pcm.channels = 2;
    pcm.rate = 44100;
    pcm.blockAlign = 4;
    pcm.bits = 16;
    const std::string in = dir.file("pcm.wav");
    // 22050 frames of 4 bytes are 88200 bytes, half a second at 44100 Hz.
    writeBytes(in, riffWave({fmtChunk(pcm), {"data", Bytes(4 * 22050, 0), std::nullopt}}));
    RunResult r = dir.run(tool("--info " + quote(in)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "file: " + in +
                         "\nformat: PCM (0x0001)\nchannels: 2\nsample rate: 44100 Hz\nbits per sample: 16\n"
                         "block align: 4 bytes\ndata bytes: 88200\nduration: 0.500 s (22050 samples per channel)\n"
                         "decodable: no (adpcmdec decodes Microsoft ADPCM and IMA ADPCM)\n");
    r = dir.run(tool("--info --json " + quote(in)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"format\":\"PCM\",\"format_tag\":1,"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("\"frames\":22050,\"duration_seconds\":0.500000,\"counts_claimed\":false,\"decodable\":false}"),
        std::string::npos)
        << r.out;
    // Decoding it is still refused.
    EXPECT_EQ(dir.run(tool(quote(in) + " " + quote(dir.file("out.wav")))).status, 2);
}

TEST_F(Batch, SummaryGoesToStandardErrorUnlessQuiet) {
    const std::vector<std::string> inputs = makeInputs(1);
    const std::string out = dir.file("out.wav");
    RunResult r = dir.run(tool(quote(inputs[0]) + " " + quote(out)));
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The input is one IMA mono block of 256 bytes: 1 + 252 * 2 = 505 samples, and 505 / 8000
    // rounds to 0.063 seconds.
    EXPECT_EQ(r.err, inputs[0] + ": IMA ADPCM, 1 channel, 8000 Hz, 505 samples (0.063 s) -> " + out + "\n");

    r = dir.run(tool("-q " + quote(inputs[0]) + " " + quote(out)));
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.empty()) << r.err;
    // The stream lasts only 0.063 seconds, so this start lies beyond it. Quiet drops the summary
    // but not a warning.
    r = dir.run(tool("--quiet --start 10 " + quote(inputs[0]) + " " + quote(out)));
    EXPECT_EQ(r.err, "adpcmdec: " + inputs[0] + ": warning: the start lies beyond the end of the stream\n");

    r = dir.run(tool("-v " + quote(inputs[0]) + " " + quote(out)));
    ASSERT_EQ(r.status, 0);
    // The output exists from the runs before, which is why the message speaks of replacing an old
    // file.
    EXPECT_NE(r.err.find("adpcmdec: " + inputs[0] + ": writing WAVE to " + out +
                         " (a new file that replaces the old one when done)\n"),
              std::string::npos)
        << r.err;
    // The summary still appears along with the extra lines.
    EXPECT_NE(r.err.find("-> " + out + "\n"), std::string::npos) << r.err;
}

TEST_F(Batch, HelpNamesItsShortFormAndVersionIsReadable) {
    const RunResult help = dir.run(tool("-h"));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
    for (const char *option : {"--output-dir", "--jobs", "--quiet", "--verbose", "--json"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const RunResult version = dir.run(tool("--version"));
    EXPECT_EQ(version.status, 0);
    char readable[48];
    // Built from the header's macros and the library's own version call, so the expected text
    // follows a change of version without an edit here.
    std::snprintf(readable, sizeof readable, "libadpcmdec_vorn %d.%d.%d (version word 0x%08X)", ADPCMDEC_VERSION_MAJOR,
                  ADPCMDEC_VERSION_MINOR, ADPCMDEC_VERSION_PATCH, static_cast<unsigned>(ADPCM_GetDecVersion()));
    EXPECT_NE(version.out.find(readable), std::string::npos) << version.out;
}

}  // namespace
