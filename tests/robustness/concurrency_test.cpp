// SPDX-License-Identifier: MIT
// Many decoder instances on many threads at once. The library keeps nothing
// outside each instance's state, so every thread must get exactly what the
// same stream gives on one thread. Built with ThreadSanitizer this also shows
// any shared data the decoding paths write.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "robustness_support.h"

using namespace robustness;

namespace {

struct Job {
    ADPCM_FormatInfo info;
    std::vector<uint8_t> stream;
    std::size_t piece;
    std::vector<int16_t> expected;
};

// Adjacent state slots in one array: a write past one instance's reported
// size would land in its neighbour and change that one's output.
struct alignas(kStateAlign) StateSlot {
    unsigned char bytes[kStateSlot];
};

// Holds the threads until all have started, so that they decode at the same
// time. A mutex and a condition variable rather than std::latch: the MinGW
// build's std::latch (libstdc++'s atomic wait) was seen to hang for good
// under wine on a two-core machine.
class StartGate {
public:
    explicit StartGate(unsigned count) : left_(count) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--left_ == 0) {
            open_.notify_all();
            return;
        }
        open_.wait(lock, [this] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    unsigned left_;
};

}  // namespace

TEST(Concurrency, InstancesOnManyThreadsDecodeExactlyAsOnOne) {
    constexpr unsigned kThreads = 16;
    constexpr unsigned kRounds = 6;
    std::vector<Job> jobs;
    for (unsigned i = 0; i < kThreads; ++i) {
        const Layout &l = kLayouts[i % std::size(kLayouts)];
        const uint16_t align = (i / std::size(kLayouts)) % 2 == 0 ? l.longBlock : l.shortBlock;
        Job job{testing_support::describe(l.tag, l.channels, align),
                testing_support::randomBytes(12000 + 31 * i, 500 + i),
                1 + 97 * (i % 5),
                {}};
        Reference ref;
        decodeReference(job.info, job.stream, ref);
        job.expected = ref.samples;
        jobs.push_back(std::move(job));
    }

    std::vector<StateSlot> states(kThreads);
    std::vector<unsigned> mismatches(kThreads, 0);
    StartGate start(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const Job &job = jobs[t];
            start.arriveAndWait();
            for (unsigned round = 0; round < kRounds; ++round) {
                ADPCM_DecState *st = ADPCM_InitDecoder(states[t].bytes, &job.info);
                if (st == nullptr) {
                    ++mismatches[t];
                    continue;
                }
                const auto samples = testing_support::decodeInPieces(st, job.stream, [&] { return job.piece; });
                if (samples != job.expected) ++mismatches[t];
            }
        });
    for (std::thread &th : threads) th.join();
    for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0u) << "thread " << t;
}

// One set-up description shared read-only by every thread, the way a host
// might keep one per file while decoding it on several threads.
TEST(Concurrency, ASharedDescriptionIsOnlyRead) {
    constexpr unsigned kThreads = 8;
    const std::vector<uint16_t> extra{1012, 9, 256, 0,      512, 0xFF00, 0,   0,      192,    64,
                                      240,  0, 460, 0xFF30, 392, 0xFF18, 300, 0xFF9C, 0xFFFB, 7};
    const ADPCM_FormatInfo info = testing_support::describe(ADPCM_FORMAT_MSADPCM, 2, 1024, &extra);
    const ADPCM_FormatInfo before = info;
    const auto stream = testing_support::randomBytes(20000, 77);
    Reference ref;
    decodeReference(info, stream, ref);

    std::vector<StateSlot> states(kThreads);
    std::vector<unsigned> mismatches(kThreads, 0);
    StartGate start(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            ADPCM_DecState *st = ADPCM_InitDecoder(states[t].bytes, &info);
            const auto samples = st == nullptr ? std::vector<int16_t>{}
                                               : testing_support::decodeInPieces(st, stream, [t] { return 64 + t; });
            if (samples != ref.samples) ++mismatches[t];
        });
    for (std::thread &th : threads) th.join();
    for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0u) << "thread " << t;
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}
