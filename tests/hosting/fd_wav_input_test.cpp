// SPDX-License-Identifier: MIT
// The descriptor input that the tool and the Python package read files and
// pipes through: a regular file is read from where its descriptor stands,
// with seeking and its size; a pipe forward only; a failing call keeps its
// own errno; and the stop check sees every read and every interrupted one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "hosting/fd_wav_input.h"
#include "reader_support.h"

namespace {

namespace fs = std::filesystem;
using adpcmdec_hosting::FdWavInput;
using reader_testing::oneCallDecode;
using reader_testing::plainFile;
using tool_testing::Bytes;
using tool_testing::makeStream;
using tool_testing::Stream;

class TempDir {
public:
    TempDir() {
        static std::atomic<int> count{0};
        path_ = fs::temp_directory_path() /
                ("adpcmdec-fd-input-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path write(const std::string &name, const Bytes &bytes) const {
        const fs::path p = path_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Every frame from the reader's position on, in requests of 1000.
std::vector<int16_t> readRest(ADPCM_WavReader *r, unsigned channels) {
    std::vector<int16_t> all, piece(1000 * channels);
    for (size_t got; (got = ADPCM_WavReadFrames(r, piece.data(), 1000)) > 0;)
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got * channels));
    return all;
}

struct OpenReader {
    std::vector<uint64_t> memory = std::vector<uint64_t>(ADPCM_WavGetReaderSize() / 8 + 1);
    ADPCM_WavInfo info{};
    int32_t error = 0;
    ADPCM_WavReader *reader = nullptr;
    explicit OpenReader(FdWavInput &input) {
        const ADPCM_WavIO io = input.io();
        reader = ADPCM_WavOpen(memory.data(), &io, &info, &error);
    }
};

// More than the default reader's window holds (64 KiB), so that a seek back
// moves the descriptor.
const Stream kStream = makeStream(ADPCM_FORMAT_DVIADPCM, 2, 2048, 40, 100, 5);

// A file behind other bytes stands for standard input redirected from a
// file that an earlier program read part of: its offset 0 is where the
// descriptor stood.
class RegularFile : public ::testing::TestWithParam<size_t> {};

TEST_P(RegularFile, IsReadFromWhereItStandsWithSeekingAndSize) {
    const size_t before = GetParam();
    const Bytes wav = plainFile(kStream);
    Bytes file(before, 0xEE);
    file.insert(file.end(), wav.begin(), wav.end());
    TempDir dir;
    std::FILE *f = std::fopen(dir.write("in.wav", file).string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::lseek(::fileno(f), static_cast<off_t>(before), SEEK_SET), static_cast<off_t>(before));
    FdWavInput input;
    ASSERT_EQ(input.attach(::fileno(f)), 0);
    EXPECT_TRUE(input.regular());
    const ADPCM_WavIO io = input.io();
    EXPECT_NE(io.seek, nullptr);
    ASSERT_NE(io.size, nullptr);
    EXPECT_EQ(io.size(io.user), wav.size());

    OpenReader r(input);
    ASSERT_NE(r.reader, nullptr) << ADPCM_WavErrorText(r.error);
    const std::vector<int16_t> whole = oneCallDecode(kStream);
    EXPECT_EQ(r.info.frames, whole.size() / 2) << "exact at open: the size is known";
    EXPECT_EQ(readRest(r.reader, 2), whole);
    EXPECT_EQ(input.endedAt(), wav.size()) << "the end, counted from where the descriptor stood";
    // Back to a frame inside the fifth block.
    const uint64_t frame = 4 * kStream.perBlock + 17;
    ASSERT_EQ(ADPCM_WavSeekFrame(r.reader, frame), 0);
    EXPECT_EQ(readRest(r.reader, 2),
              std::vector<int16_t>(whole.begin() + static_cast<std::ptrdiff_t>(2 * frame), whole.end()));
    EXPECT_EQ(input.error(), 0);
    std::fclose(f);
}

INSTANTIATE_TEST_SUITE_P(Offsets, RegularFile, ::testing::Values(size_t{0}, size_t{37}));

TEST(FdWavInput, AFailingCallKeepsItsOwnErrno) {
    TempDir dir;
    const fs::path path = dir.write("in.wav", plainFile(kStream));
    // A descriptor open for writing only: reading it fails with EBADF.
    const int fd = ::open(path.string().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    FdWavInput input;
    ASSERT_EQ(input.attach(fd), 0);
    OpenReader r(input);
    EXPECT_EQ(r.reader, nullptr);
    EXPECT_EQ(r.error, ADPCM_WAV_ERR_READ);
    errno = 0;  // whatever ran since
    EXPECT_EQ(input.error(), EBADF);
    EXPECT_EQ(input.takeError(), EBADF);
    EXPECT_EQ(input.error(), 0) << "taken";
    // A seek beyond what the system's offsets hold.
    const ADPCM_WavIO io = input.io();
    ASSERT_NE(io.seek, nullptr);
    EXPECT_EQ(io.seek(io.user, uint64_t{1} << 63), -1);
    EXPECT_EQ(input.error(), EINVAL);
    ::close(fd);
}

#ifndef _WIN32

TEST(FdWavInput, AFolderIsRefused) {
    TempDir dir;
    const int fd = ::open(dir.path().string().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FdWavInput input;
    EXPECT_EQ(input.attach(fd), EISDIR);
    ::close(fd);
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void closeWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

TEST(FdWavInput, APipeIsReadForwardOnly) {
    Pipe p;
    const Bytes wav = plainFile(kStream);
    std::thread writer([&] {
        for (size_t at = 0; at < wav.size();) {
            const ssize_t n = ::write(p.fds[1], wav.data() + at, wav.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        p.closeWriter();
    });
    FdWavInput input;
    ASSERT_EQ(input.attach(p.fds[0]), 0);
    EXPECT_FALSE(input.regular());
    const ADPCM_WavIO io = input.io();
    EXPECT_EQ(io.seek, nullptr);
    EXPECT_EQ(io.size, nullptr);
    OpenReader r(input);
    ASSERT_NE(r.reader, nullptr) << ADPCM_WavErrorText(r.error);
    EXPECT_EQ(readRest(r.reader, 2), oneCallDecode(kStream));
    EXPECT_EQ(input.endedAt(), UINT64_MAX);
    writer.join();
}

// Reads of an empty pipe that a signal interrupts: the signal (SIGUSR1,
// with a handler installed without SA_RESTART) is sent again and again
// until the read has seen it.
class InterruptedRead : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction sa {};
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old_), 0);
    }
    void TearDown() override { ::sigaction(SIGUSR1, &old_, nullptr); }

    struct Check {
        int writeTo = -1;  // a byte is written here when an interruption is seen
        bool stopBefore = false, stopWhenInterrupted = false;
        std::atomic<int> before{0}, interrupted{0};
        static bool call(void *user, bool wasInterrupted) {
            auto *c = static_cast<Check *>(user);
            if (!wasInterrupted) {
                ++c->before;
                return c->stopBefore;
            }
            if (++c->interrupted == 1 && c->writeTo >= 0) {
                EXPECT_EQ(::write(c->writeTo, "x", 1), 1);
            }
            return c->stopWhenInterrupted;
        }
    };

    // One read callback of up to 16 bytes while another thread signals this
    // one until `until` holds, then writes a byte if `thenWrite` is set.
    size_t readWhileSignalled(FdWavInput &input, const std::function<bool()> &until, int thenWrite) {
        std::atomic<bool> done{false};
        const pthread_t self = ::pthread_self();
        std::thread signaller([&] {
            int sent = 0;
            while (!done && !(until() && sent > 0)) {
                ::pthread_kill(self, SIGUSR1);
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (thenWrite >= 0) {
                EXPECT_EQ(::write(thenWrite, "y", 1), 1);
            }
        });
        const ADPCM_WavIO io = input.io();
        char buf[16];
        const size_t got = io.read(io.user, buf, sizeof buf);
        done = true;
        signaller.join();
        return got;
    }

    struct sigaction old_ {};
};

TEST_F(InterruptedRead, TheCheckStopsOrResumesIt) {
    {
        // Asked before the read: true stops it without reading.
        Pipe p;
        ASSERT_EQ(::write(p.fds[1], "abc", 3), 3);
        Check check;
        check.stopBefore = true;
        FdWavInput input;
        ASSERT_EQ(input.attach(p.fds[0], &Check::call, &check), 0);
        const ADPCM_WavIO io = input.io();
        char buf[4];
        EXPECT_EQ(io.read(io.user, buf, sizeof buf), static_cast<size_t>(-1));
        EXPECT_EQ(check.before, 1);
        EXPECT_EQ(input.error(), 0) << "the check's reason, not the system's";
        EXPECT_EQ(::read(p.fds[0], buf, sizeof buf), 3) << "nothing was read";
    }
    {
        // Interrupted: false goes on reading (here what the check wrote).
        Pipe p;
        Check check;
        check.writeTo = p.fds[1];
        FdWavInput input;
        ASSERT_EQ(input.attach(p.fds[0], &Check::call, &check), 0);
        EXPECT_EQ(readWhileSignalled(
                      input, [&] { return check.interrupted > 0; }, -1),
                  1u);
        EXPECT_EQ(check.before, 1);
        EXPECT_EQ(check.interrupted, 1);
    }
    {
        // Interrupted: true stops the read, no errno kept.
        Pipe p;
        Check check;
        check.stopWhenInterrupted = true;
        FdWavInput input;
        ASSERT_EQ(input.attach(p.fds[0], &Check::call, &check), 0);
        EXPECT_EQ(readWhileSignalled(
                      input, [&] { return check.interrupted > 0; }, -1),
                  static_cast<size_t>(-1));
        EXPECT_EQ(check.interrupted, 1);
        EXPECT_EQ(input.error(), 0);
    }
}

TEST_F(InterruptedRead, WithoutACheckItIsMadeAgain) {
    Pipe p;
    FdWavInput input;
    ASSERT_EQ(input.attach(p.fds[0]), 0);
    // A few signals, then a byte to read.
    int rounds = 0;
    EXPECT_EQ(readWhileSignalled(
                  input, [&] { return ++rounds > 4; }, p.fds[1]),
              1u);
    EXPECT_EQ(input.error(), 0);
}

#endif  // _WIN32

}  // namespace
