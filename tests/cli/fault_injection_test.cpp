// SPDX-License-Identifier: MIT
// SIGTERM and SIGINT at random moments, to batches and to single runs:
// afterwards no temporary file is left, and every destination holds its
// complete old contents, its complete new ones, or is absent (when it had
// none before).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "tool_fixture.h"

using namespace tool_testing;
namespace fs = std::filesystem;

namespace {

// Under a sanitizer a run takes several times as long; fewer rounds keep the
// sanitizer job's time in bounds and still cover every moment of a run.
constexpr int kBatchRounds = kToolSanitized ? 40 : 200;
constexpr int kSingleRounds = kToolSanitized ? 30 : 100;

class FaultInjection : public Tool {
protected:
    void SetUp() override {
        if (kToolOnWindows)
            GTEST_SKIP() << "Windows has no SIGTERM or SIGINT to send (its Ctrl+C events are for consoles)";
        emptyIn = dir.file("empty");
        writeBytes(emptyIn, {});
        log = dir.file("log");
    }

    // Writes the old files of `old` into a fresh `folder`.
    void resetFolder(const std::string &folder, const std::map<std::string, Bytes> &old) const {
        fs::remove_all(folder);
        fs::create_directory(folder);
        for (const auto &[name, bytes] : old) writeBytes(folder + "/" + name, bytes);
    }

    // Every entry of `folder` is a destination holding its old or its new
    // bytes; a destination with old bytes is still there.
    void checkFolder(const std::string &folder, const std::map<std::string, Bytes> &fresh,
                     const std::map<std::string, Bytes> &old, int round) const {
        for (const auto &entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const auto isNew = fresh.find(name);
            ASSERT_NE(isNew, fresh.end()) << "round " << round << ": left behind: " << name;
            const Bytes got = readBytes(entry.path());
            const auto wasOld = old.find(name);
            ASSERT_TRUE(got == isNew->second || (wasOld != old.end() && got == wasOld->second))
                << "round " << round << ": " << name << " is neither its old nor its new contents";
        }
        for (const auto &[name, bytes] : old)
            ASSERT_TRUE(fs::exists(folder + "/" + name)) << "round " << round << ": the old " << name << " is gone";
    }

    // Runs `argv` once to the end and returns how long it took.
    std::chrono::steady_clock::duration timedRun(const std::vector<std::string> &argv) const {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(runToEnd(argv), 0) << readText(log);
        return std::chrono::steady_clock::now() - t0;
    }

    int runToEnd(const std::vector<std::string> &argv) const {
        const pid_t pid = start(argv);
        return pid > 0 ? waitExit(pid) : -1;
    }

    pid_t start(const std::vector<std::string> &argv) const {
        const int in = ::open(emptyIn.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = spawnProcess(argv, in, out, out);
        ::close(in);
        ::close(out);
        return pid;
    }

    // `rounds` runs of `argv`, each sent SIGTERM or SIGINT after a random
    // delay of up to the length of an undisturbed run; `check` looks at the
    // outputs after each and `reset` restores them. Returns how many runs the
    // signal stopped (the others had ended before it came).
    int signalRuns(const std::vector<std::string> &argv, int rounds, uint32_t seed, const std::function<void()> &reset,
                   const std::function<void(int)> &check) const {
        reset();
        auto span = timedRun(argv);
        reset();
        span = std::max(span, timedRun(argv));
        std::mt19937 rng(seed);
        std::uniform_int_distribution<long long> delay(
            0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
        int stopped = 0;
        for (int round = 0; round < rounds; ++round) {
            reset();
            const int sig = rng() % 2 == 0 ? SIGTERM : SIGINT;
            const auto wait = std::chrono::microseconds(delay(rng));
            const pid_t pid = start(argv);
            if (pid <= 0) {
                ADD_FAILURE() << "cannot start " << argv[0];
                return stopped;
            }
            std::this_thread::sleep_for(wait);
            ::kill(pid, sig);
            const int status = waitExit(pid);
            EXPECT_TRUE(status == 0 || status == 128 + sig) << "round " << round << ": status " << status << "\n"
                                                            << readText(log);
            stopped += status == 128 + sig;
            check(round);
            if (::testing::Test::HasFatalFailure()) break;
        }
        return stopped;
    }

    std::string emptyIn, log;
};

TEST_F(FaultInjection, SignalsToABatchOfThreeHundredFilesOnEightThreads) {
    fs::create_directory(dir.file("in"));
    std::vector<std::string> argv = {kTool, "-q", "-j", "8", "-d", dir.file("out")};
    for (std::size_t i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "in/f%03zu.wav", i);
        const auto tag = static_cast<uint16_t>(i % 2 == 0 ? 0x11 : 2);
        const auto channels = static_cast<uint16_t>(1 + i / 2 % 2);
        writeBytes(dir.file(name),
                   plainFile(makeStream(tag, channels, 256, 1 + i % 4, 0, 900u + static_cast<uint32_t>(i))));
        argv.push_back(dir.file(name));
    }
    // The new contents, from an undisturbed run.
    std::vector<std::string> reference = argv;
    reference[5] = dir.file("ref");
    fs::create_directory(dir.file("ref"));
    ASSERT_EQ(runToEnd(reference), 0) << readText(log);
    std::map<std::string, Bytes> fresh, old;
    for (const auto &entry : fs::directory_iterator(dir.file("ref")))
        fresh[entry.path().filename().string()] = readBytes(entry.path());
    ASSERT_EQ(fresh.size(), 300u);
    // One destination in fifteen exists before each run (replacing a file
    // waits for its data to reach the disk, which would slow each run down).
    std::size_t n = 0;
    for (const auto &[name, bytes] : fresh)
        if (n++ % 15 == 0) old[name] = Bytes{'o', 'l', 'd', ' ', static_cast<uint8_t>(n)};

    const std::string out = dir.file("out");
    const int stopped = signalRuns(
        argv, kBatchRounds, 17, [&] { resetFolder(out, old); },
        [&](int round) { checkFolder(out, fresh, old, round); });
    std::cout << "[ signals  ] " << stopped << " of " << kBatchRounds << " batch runs stopped by the signal\n";
    EXPECT_GE(stopped, kBatchRounds / 4) << "too few signals came while the batch ran to test anything";
}

TEST_F(FaultInjection, SignalsToSingleRuns) {
    // Large enough that a run spends most of its time writing its output.
    const std::string in = dir.file("in.wav");
    const Stream s = makeStream(0x11, 2, 2048, 300, 0, 77);
    writeBytes(in, plainFile(s));
    const std::string out = dir.file("out");
    fs::create_directory(out);
    ASSERT_EQ(runToEnd({kTool, "-q", in, out + "/new.wav"}), 0) << readText(log);
    const std::map<std::string, Bytes> fresh = {{"new.wav", readBytes(out + "/new.wav")},
                                                {"old.wav", readBytes(out + "/new.wav")}};
    // Half the runs replace an existing file, half make a new one.
    const std::map<std::string, Bytes> none, old = {{"old.wav", Bytes{'o', 'l', 'd'}}};
    int stopped = 0;
    for (const auto &[name, existing] :
         {std::pair{std::string("old.wav"), &old}, std::pair{std::string("new.wav"), &none}}) {
        const std::string target = name;
        const std::map<std::string, Bytes> *before = existing;
        stopped += signalRuns(
            {kTool, "-q", in, out + "/" + target}, kSingleRounds / 2, 23, [&] { resetFolder(out, *before); },
            [&](int round) { checkFolder(out, fresh, *before, round); });
    }
    std::cout << "[ signals  ] " << stopped << " of " << kSingleRounds << " single runs stopped by the signal\n";
    EXPECT_GE(stopped, kSingleRounds / 4) << "too few signals came while the runs ran to test anything";
}

}  // namespace
