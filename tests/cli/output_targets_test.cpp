// SPDX-License-Identifier: MIT
// Where adpcmdec's output goes: devices, FIFOs, symbolic links, existing
// files and their modes, files it may not write, standard output redirected
// into a file, closed pipes, and every write that can fail. Device nodes are
// private ones made with mknod in the scratch folder, never the machine's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "tool_fixture.h"

using namespace tool_testing;
namespace fs = std::filesystem;

namespace {

class OutputTarget : public Tool {
protected:
    void SetUp() override {
        stream = makeStream(0x11, 1, 256, 40, 0, 500);  // about 40 KB of PCM
        in = dir.file("in.wav");
        writeBytes(in, plainFile(stream));
        ASSERT_EQ(dir.run(tool(quote(in) + " " + quote(dir.file("expected.wav")))).status, 0);
        expected = readBytes(dir.file("expected.wav"));
    }

    // A character device of our own: only root may make one.
    std::optional<std::string> privateDevice(const std::string &name, unsigned minor) const {
        if (::geteuid() != 0) return std::nullopt;
        const std::string path = dir.file(name);
        if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return std::nullopt;
        return path;
    }

    // The prefix that runs a command as an unprivileged user: none when we
    // are one, setpriv when we are root, nothing possible otherwise.
    std::optional<std::string> unprivileged() const {
        if (::geteuid() != 0) return std::string();
        const std::string prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // setpriv may be missing or not allowed, and the tool not reachable
        // for that user where the build tree is private.
        if (dir.run(prefix + tool("--version")).status != 0) return std::nullopt;
        // The scratch folder must be reachable for that user.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        return prefix;
    }

    Stream stream;
    std::string in;
    Bytes expected;
};

unsigned modeOf(const std::string &p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return static_cast<unsigned>(st.st_mode);
}

TEST_F(OutputTarget, AFifoIsWrittenInOrderAndStaysAFifo) {
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string got = dir.file("got.wav");
    const RunResult r = dir.run("cat " + quote(fifo) + " >" + quote(got) + " & " + tool(quote(in) + " " + quote(fifo)) +
                                "; s=$?; wait; exit $s");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_EQ(readBytes(got), expected);
}

TEST_F(OutputTarget, ALinkToStandardOutputWritesThere) {
    if (kToolOnWindows) GTEST_SKIP() << "Windows has no /proc/self/fd, and Linux links are plain files under wine";
    // As /dev/stdout is, but a link of our own.
    const std::string link = dir.file("stdout");
    fs::create_symlink("/proc/self/fd/1", link);
    const RunResult r = dir.run(tool(quote(in) + " " + quote(link)) + " | cat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), expected);
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(OutputTarget, EveryNameTheFileSystemTakesWorks) {
    if (kToolOnWindows) GTEST_SKIP() << "Windows paths stop at 260 characters before a name reaches 255 bytes";
    for (const std::size_t length : {249u, 252u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".wav";
        const RunResult r = dir.run(tool("-q " + quote(in) + " " + quote(dir.file(name))));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readBytes(dir.file(name)), expected);
        fs::remove(dir.file(name));
    }
    // In batch mode the output is named after the input.
    const std::string longIn = dir.file(std::string(251, 'i') + ".wav");
    fs::copy_file(in, longIn);
    fs::create_directory(dir.file("out"));
    const RunResult r = dir.run(tool("-q -d " + quote(dir.file("out")) + " " + quote(longIn)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(dir.file("out/" + std::string(251, 'i') + ".wav")), expected);
}

TEST_F(OutputTarget, ASymbolicLinkIsFollowedAndKept) {
    if (kToolOnWindows) GTEST_SKIP() << "symbolic links made on Linux are plain files to a Windows program under wine";
    fs::create_directory(dir.file("real"));
    const std::string target = dir.file("real/target.wav");
    writeBytes(target, {'o', 'l', 'd'});
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string link = dir.file("link.wav");
    fs::create_symlink("real/target.wav", link);  // relative, as ln -s makes them
    RunResult r = dir.run(tool(quote(in) + " " + quote(link)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/target.wav");
    EXPECT_EQ(readBytes(target), expected);
    EXPECT_EQ(modeOf(target) & 07777, 0640u);
    // No temporary file beside the link or the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator()), 1);

    // A link to a file not made yet creates that file.
    const std::string dangling = dir.file("dangling.wav");
    fs::create_symlink(dir.file("real/new.wav"), dangling);
    r = dir.run(tool(quote(in) + " " + quote(dangling)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(readBytes(dir.file("real/new.wav")), expected);

    // A link to the input is still the input.
    const std::string toInput = dir.file("to-input.wav");
    fs::create_symlink(in, toInput);
    r = dir.run(tool(quote(in) + " " + quote(toInput)));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readBytes(in), plainFile(stream));
}

TEST_F(OutputTarget, AReplacedFileKeepsItsMode) {
    if (kToolOnWindows) GTEST_SKIP() << "Windows files have no POSIX mode or umask";
    for (unsigned mode : {0600u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        const std::string out = dir.file("mode.wav");
        writeBytes(out, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(out.c_str(), mode), 0);
        const RunResult r = dir.run(tool(quote(in) + " " + quote(out)));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readBytes(out), expected);
        EXPECT_EQ(modeOf(out) & 07777, mode);
    }
    if (::geteuid() == 0) {
        // Root gives the replacement the old file's owner and group.
        const std::string owned = dir.file("owned.wav");
        writeBytes(owned, {'o', 'l', 'd'});
        ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(owned.c_str(), 04750), 0);  // set-id bits survive the chown too
        ASSERT_EQ(dir.run(tool(quote(in) + " " + quote(owned))).status, 0);
        struct stat st {};
        ASSERT_EQ(::stat(owned.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 04750u);
        EXPECT_EQ(readBytes(owned), expected);
    }
    // A new file gets the mode the umask gives, not mkstemp's 0600.
    const RunResult r = dir.run("umask 027; " + tool(quote(in) + " " + quote(dir.file("new.wav"))));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(dir.file("new.wav")) & 07777, 0640u);
}

TEST_F(OutputTarget, AReadOnlyFileIsRefusedToThoseWhoMayNotWriteIt) {
    const std::string out = dir.file("readonly.wav");
    const Bytes old = {'o', 'l', 'd'};
    writeBytes(out, old);
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    if (kToolOnWindows) {
        // The read-only attribute holds for administrators too.
        const RunResult r = dir.run(tool(quote(in) + " " + quote(out)));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "adpcmdec: " + out + ": Permission denied\n");
        EXPECT_EQ(readBytes(out), old);
        return;
    }
    const std::optional<std::string> user = unprivileged();
    if (user) {
        // The folder is writable to that user: only the file's own mode says no.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        const RunResult r = dir.run(*user + tool(quote(in) + " " + quote(out)));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "adpcmdec: " + out + ": Permission denied\n");
        EXPECT_EQ(readBytes(out), old);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    }
    if (::geteuid() == 0) {
        // Root may write it, as with sox and ffmpeg; the mode stays.
        const RunResult r = dir.run(tool(quote(in) + " " + quote(out)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readBytes(out), expected);
        EXPECT_EQ(modeOf(out) & 07777, 0444u);
    }
}

TEST_F(OutputTarget, DevicesAreWrittenDirectlyAndTheirErrorsReported) {
    const std::optional<std::string> null = privateDevice("null", 3);
    const std::optional<std::string> full = privateDevice("full", 7);
    if (!null || !full) GTEST_SKIP() << "making device nodes needs root";
    RunResult r = dir.run(tool(quote(in) + " " + quote(*null)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISCHR(modeOf(*null)));

    r = dir.run(tool(quote(in) + " " + quote(*full)));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "adpcmdec: " + *full + ": No space left on device\n");
    EXPECT_TRUE(S_ISCHR(modeOf(*full)));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              4);  // in, expected, null, full
}

TEST_F(OutputTarget, EveryFailedWriteIsOneLineAndTheIoStatus) {
    // Redirections into a full device; ours where we may make one.
    const std::string full = privateDevice("full", 7).value_or("/dev/full");
    const std::string out = dir.file("out.wav");
    struct Case {
        std::string command, err;
    };
    const std::vector<Case> cases = {
        {tool("--info " + quote(in)) + " >" + quote(full), "adpcmdec: standard output: No space left on device\n"},
        {tool("--info --json " + quote(in)) + " >" + quote(full),
         "adpcmdec: standard output: No space left on device\n"},
        {tool("--help") + " >" + quote(full), "adpcmdec: standard output: No space left on device\n"},
        {tool("--version") + " >" + quote(full), "adpcmdec: standard output: No space left on device\n"},
        {tool(quote(in) + " -") + " >" + quote(full), "adpcmdec: standard output: No space left on device\n"},
        // The summary line cannot be written: the status still says so.
        {tool(quote(in) + " " + quote(out)) + " 2>" + quote(full), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult r = dir.run(c.command);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(readBytes(out), expected);  // the output itself was written
}

TEST_F(OutputTarget, AClosedPipeIsABrokenPipeError) {
    // 400 blocks decode to about 400 KB, far more than a pipe buffers.
    writeBytes(in, plainFile(makeStream(0x11, 2, 512, 400, 0, 501)));
    const std::string status = dir.file("status");
    const RunResult r =
        dir.run("{ " + tool(quote(in) + " -") + "; echo $? >" + quote(status) + "; } | head -c 1 >/dev/null");
    EXPECT_EQ(readText(status), "3\n");
    EXPECT_EQ(r.err, "adpcmdec: standard output: Broken pipe\n");
}

TEST_F(OutputTarget, StandardOutputIsRewrittenOnlyWhereThisRunBeganIt) {
    const Stream s = makeStream(2, 1, 256, 7, 0, 502);
    writeBytes(in, riffWave({fmtChunk(s.fmt), {"data", s.data, 0xFFFFFFFFu}}));  // length unknown from a pipe
    const std::vector<int16_t> want = libraryDecode(s);
    const std::string piped = "cat " + quote(in) + " | " + tool("- -");

    // From the file's first byte: the header gets its sizes at the end.
    const std::string whole = dir.file("whole.wav");
    ASSERT_EQ(dir.run(piped + " >" + quote(whole)).status, 0);
    EXPECT_EQ(pcmWaveSamples(readBytes(whole), 1, 8000), want);

    // After a prefix, and appending: the streaming header stays, the bytes
    // before this run's output stay, and nothing follows the samples.
    const std::string prefixed = dir.file("prefixed.out");
    ASSERT_EQ(dir.run("{ printf 'PREFIX\\n'; " + piped + "; } >" + quote(prefixed)).status, 0);
    const std::string appended = dir.file("appended.out");
    writeBytes(appended, {'O', 'L', 'D', '\n'});
    ASSERT_EQ(dir.run(piped + " >>" + quote(appended)).status, 0);
    for (const auto &[file, lead] :
         {std::pair{prefixed, std::string("PREFIX\n")}, std::pair{appended, std::string("OLD\n")}}) {
        SCOPED_TRACE(file);
        const Bytes got = readBytes(file);
        ASSERT_EQ(got.size(), lead.size() + 44 + want.size() * 2);
        EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(lead.size())), lead);
        EXPECT_EQ(getLe32(&got[lead.size() + 4]), 0xFFFFFFFFu);
        EXPECT_EQ(getLe32(&got[lead.size() + 40]), 0xFFFFFFFFu);
        EXPECT_EQ(samplesFromLe(got, lead.size() + 44), want);
    }
}

TEST_F(OutputTarget, ATemporaryFileThatCannotBeRemovedIsNamed) {
    if (kToolOnWindows) GTEST_SKIP() << "needs POSIX folder modes and another user, which a wine prefix cannot serve";
    const std::optional<std::string> user = unprivileged();
    if (!user) GTEST_SKIP() << "root cannot be kept from a read-only folder, and setpriv cannot drop root here";
    // The run reads a FIFO, so the folder can be made read-only while its
    // temporary file exists; then neither the rename nor the removal works.
    writeBytes(in, riffWave({fmtChunk(stream.fmt), {"data", stream.data, 0xFFFFFFFFu}}));  // read to the end
    const std::string sub = dir.file("sub");
    fs::create_directory(sub);
    if (::geteuid() == 0) ASSERT_EQ(::chown(sub.c_str(), 65534, 65534), 0);  // the user the run drops to
    const std::string fifo = dir.file("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string out = sub + "/out.wav";
    const RunResult r = dir.run(*user + tool(quote(fifo) + " " + quote(out)) + " 2>" + quote(dir.file("tool.err")) +
                                " & p=$!; exec 3>" + quote(fifo) + "; cat " + quote(in) +
                                " >&3; i=0; while [ $i -lt 200 ] && ! ls " + quote(sub) +
                                "/.adpcmdec-?????? >/dev/null 2>&1; do "
                                "sleep 0.05; i=$((i+1)); done; chmod 0555 " +
                                quote(sub) + "; exec 3>&-; wait $p; echo $?");
    EXPECT_EQ(r.out, "3\n");
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(sub)) left.push_back(e.path().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(readText(dir.file("tool.err")), "adpcmdec: " + out + ": Permission denied\nadpcmdec: " + left[0] +
                                                  ": cannot remove this temporary file: Permission denied\n");
    ::chmod(sub.c_str(), 0755);
}

}  // namespace
