// SPDX-License-Identifier: MIT
#include "reader_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "adpcmdec_wav.h"
#include "host_loop.h"

namespace adpcmdec_bench {
namespace {

constexpr std::size_t kRequestFrames = 4096;

// The whole file served through the callbacks, as a host's own I/O layer
// over a memory-mapped or cached file would.
struct MemoryFile {
    const std::vector<uint8_t> *bytes;
    uint64_t pos = 0;
    static size_t read(void *user, void *buf, size_t n) {
        auto *f = static_cast<MemoryFile *>(user);
        const uint64_t left = f->bytes->size() - f->pos;
        if (n > left) n = static_cast<size_t>(left);
        std::memcpy(buf, f->bytes->data() + f->pos, n);
        f->pos += n;
        return n;
    }
    static int seek(void *user, uint64_t offset) {
        static_cast<MemoryFile *>(user)->pos = offset;
        return 0;
    }
    static uint64_t size(void *user) { return static_cast<MemoryFile *>(user)->bytes->size(); }
};

// A reader of one size on one kind of input: the default reader (memSize
// 0, ADPCM_WavOpen / ADPCM_WavOpenMemory) or one in memSize bytes.
struct ReaderSetup {
    const char *name;
    bool callbacks;
    uint32_t memSize;
};

// The smallest reader on memory (no window) and on callbacks (the smallest
// window), and two between them and the default.
std::vector<ReaderSetup> smallSetups() {
    return {{"memory_smallest", false, ADPCM_WavGetReaderSizeFor(1) - ADPCM_WAV_SMALLEST_WINDOW},
            {"callbacks_smallest", true, ADPCM_WavGetReaderSizeFor(1)},
            {"callbacks_in_4KiB", true, 4096},
            {"callbacks_in_16KiB", true, 16384}};
}

// Opens and reads the whole stream; calls sink(samples, count) per request.
template <class Sink>
uint64_t readAll(const Stream &s, const ReaderSetup &setup, std::vector<uint64_t> &mem, std::vector<int16_t> &pcm,
                 Sink sink) {
    const uint32_t memSize = setup.memSize != 0 ? setup.memSize : ADPCM_WavGetReaderSize();
    mem.resize((memSize + 7) / 8);
    pcm.resize(kRequestFrames * s.kind.channels);
    MemoryFile file{&s.file};
    ADPCM_WavReader *r = nullptr;
    if (setup.callbacks) {
        ADPCM_WavIO io{};
        io.read = &MemoryFile::read;
        io.seek = &MemoryFile::seek;
        io.size = &MemoryFile::size;
        io.user = &file;
        r = setup.memSize != 0 ? ADPCM_WavOpenIn(mem.data(), memSize, &io, nullptr, nullptr)
                               : ADPCM_WavOpen(mem.data(), &io, nullptr, nullptr);
    } else {
        r = setup.memSize != 0
                ? ADPCM_WavOpenMemoryIn(mem.data(), memSize, s.file.data(), s.file.size(), nullptr, nullptr)
                : ADPCM_WavOpenMemory(mem.data(), s.file.data(), s.file.size(), nullptr, nullptr);
    }
    if (r == nullptr) return 0;
    uint64_t samples = 0;
    for (;;) {
        const std::size_t got = ADPCM_WavReadFrames(r, pcm.data(), kRequestFrames);
        sink(pcm.data(), got * s.kind.channels);
        samples += got * s.kind.channels;
        if (got < kRequestFrames) break;
    }
    return samples;
}

void benchReader(benchmark::State &state, const Stream *s, ReaderSetup setup) {
    std::vector<uint64_t> mem;
    std::vector<int16_t> pcm;
    uint64_t samples = 0;
    for (auto _ : state) {
        samples += readAll(*s, setup, mem, pcm, [](const int16_t *p, std::size_t) { benchmark::DoNotOptimize(p); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s->data.size()));
}

// The fastest of `rounds` runs of each of `runs`, interleaved: on a busy
// machine the minimum is what the code costs, the rest is other processes.
template <class Run>
std::vector<double> fastestOf(int rounds, const std::vector<Run> &runs) {
    std::vector<double> best(runs.size(), 1e30);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            runs[i]();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (took.count() < best[i]) best[i] = took.count();
        }
    }
    return best;
}

}  // namespace

bool registerReaderBenchmarks(const std::vector<Stream> &streams) {
    std::vector<ReaderSetup> setups = {{"memory_4096", false, 0}, {"callbacks_4096", true, 0}};
    for (const ReaderSetup &small : smallSetups()) setups.push_back(small);
    for (const Stream &s : streams) {
        std::vector<uint8_t> inbuf;
        std::vector<int16_t> pcm, host;
        hostDecode(s, 4096, 4096, inbuf, pcm, [&](const int16_t *p, uint32_t n) { host.insert(host.end(), p, p + n); });
        for (const ReaderSetup &setup : setups) {
            std::vector<uint64_t> mem;
            std::vector<int16_t> out, read;
            readAll(s, setup, mem, out, [&](const int16_t *p, std::size_t n) { read.insert(read.end(), p, p + n); });
            // sox's fact count trims the padding of the last block: less than a
            // block, at most four samples a byte.
            if (read.size() > host.size() || std::memcmp(read.data(), host.data(), read.size() * 2) != 0 ||
                host.size() - read.size() >= s.blockAlign * 4u) {
                std::fprintf(stderr, "adpcmdec_bench: %s: the WAVE reader's samples (%s) differ from the decoder's\n",
                             s.kind.name, setup.name);
                return false;
            }
            const std::string name = "wav/" + std::string(s.kind.name) + "/" + setup.name;
            benchmark::RegisterBenchmark(name.c_str(), benchReader, &s, setup);
        }
    }
    return true;
}

void printReaderCosts(const std::vector<Stream> &streams) {
    constexpr int kRounds = 15;
    std::printf(
        "\nWAVE reader, 4096-frame requests, against the bare loop (host_4KiB), fastest of %d interleaved "
        "rounds, in Msamples/s:\n",
        kRounds);
    const ReaderSetup memoryDefault{"memory_4096", false, 0}, callbacksDefault{"callbacks_4096", true, 0};
    const std::vector<ReaderSetup> small = smallSetups();
    std::vector<std::string> smallLines;
    for (const Stream &s : streams) {
        std::vector<uint8_t> inbuf;
        std::vector<int16_t> pcm;
        std::vector<uint64_t> mem;
        uint64_t samples = 0;
        auto sink = [](const int16_t *p, std::size_t) { benchmark::DoNotOptimize(p); };
        std::vector<std::function<void()>> runs = {
            [&] {
                samples = hostDecode(s, 4096, 4096, inbuf, pcm,
                                     [](const int16_t *p, uint32_t) { benchmark::DoNotOptimize(p); });
            },
            [&] { readAll(s, memoryDefault, mem, pcm, sink); }, [&] { readAll(s, callbacksDefault, mem, pcm, sink); }};
        for (const ReaderSetup &setup : small) runs.push_back([&, setup] { readAll(s, setup, mem, pcm, sink); });
        const std::vector<double> best = fastestOf(kRounds, runs);
        auto rate = [&](std::size_t i) { return static_cast<double>(samples) / best[i] / 1e6; };
        std::printf("reader %-10s host %8.1f  memory_4096 %8.1f = %+5.1f%%  callbacks_4096 %8.1f = %+5.1f%%\n",
                    s.kind.name, rate(0), rate(1), (best[1] / best[0] - 1) * 100, rate(2),
                    (best[2] / best[0] - 1) * 100);
        // Each small reader against the default one on the same input.
        std::string line = "reader-small " + std::string(s.kind.name);
        char cell[96];
        for (std::size_t i = 0; i < small.size(); ++i) {
            const std::size_t base = small[i].callbacks ? 2 : 1;
            std::snprintf(cell, sizeof cell, "  %s (%u B) %7.1f = x%.2f", small[i].name, small[i].memSize, rate(3 + i),
                          best[base] / best[3 + i]);
            line += cell;
        }
        smallLines.push_back(line);
    }
    std::printf(
        "\nWAVE readers in little memory, against the default reader on the same input, same rounds, in "
        "Msamples/s and as a ratio of its speed:\n");
    for (const std::string &line : smallLines) std::printf("%s\n", line.c_str());
}

}  // namespace adpcmdec_bench
