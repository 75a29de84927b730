// SPDX-License-Identifier: MIT
#include "reader_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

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

// Opens and reads the whole stream; calls sink(samples, count) per request.
template <class Sink>
uint64_t readAll(const Stream &s, bool callbacks, std::vector<uint64_t> &mem, std::vector<int16_t> &pcm, Sink sink) {
    mem.resize((ADPCM_WavGetReaderSize() + 7) / 8);
    pcm.resize(kRequestFrames * s.kind.channels);
    MemoryFile file{&s.file};
    ADPCM_WavReader *r = nullptr;
    if (callbacks) {
        ADPCM_WavIO io{};
        io.read = &MemoryFile::read;
        io.seek = &MemoryFile::seek;
        io.size = &MemoryFile::size;
        io.user = &file;
        r = ADPCM_WavOpen(mem.data(), &io, nullptr, nullptr);
    } else {
        r = ADPCM_WavOpenMemory(mem.data(), s.file.data(), s.file.size(), nullptr, nullptr);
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

void benchReader(benchmark::State &state, const Stream *s, bool callbacks) {
    std::vector<uint64_t> mem;
    std::vector<int16_t> pcm;
    uint64_t samples = 0;
    for (auto _ : state) {
        samples += readAll(*s, callbacks, mem, pcm, [](const int16_t *p, std::size_t) { benchmark::DoNotOptimize(p); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s->data.size()));
}

}  // namespace

bool registerReaderBenchmarks(const std::vector<Stream> &streams) {
    for (const Stream &s : streams) {
        std::vector<uint8_t> inbuf;
        std::vector<int16_t> pcm, host;
        hostDecode(s, 4096, 4096, inbuf, pcm, [&](const int16_t *p, uint32_t n) { host.insert(host.end(), p, p + n); });
        for (bool callbacks : {false, true}) {
            std::vector<uint64_t> mem;
            std::vector<int16_t> out, read;
            readAll(s, callbacks, mem, out, [&](const int16_t *p, std::size_t n) { read.insert(read.end(), p, p + n); });
            // sox's fact count trims the padding of the last block: less than a
            // block, at most four samples a byte.
            if (read.size() > host.size() || std::memcmp(read.data(), host.data(), read.size() * 2) != 0 ||
                host.size() - read.size() >= s.blockAlign * 4u) {
                std::fprintf(stderr, "adpcmdec_bench: %s: the WAVE reader's samples differ from the decoder's\n",
                             s.kind.name);
                return false;
            }
        }
        const std::string kind = s.kind.name;
        benchmark::RegisterBenchmark(("wav/" + kind + "/memory_4096").c_str(), benchReader, &s, false);
        benchmark::RegisterBenchmark(("wav/" + kind + "/callbacks_4096").c_str(), benchReader, &s, true);
    }
    return true;
}

void printReaderCosts(const std::vector<Stream> &streams) {
    // Interleaved rounds, the fastest of each kept: on a busy machine the
    // minimum is what the code costs, the rest is other processes.
    constexpr int kRounds = 15;
    std::printf("\nWAVE reader, 4096-frame requests, against the bare loop (host_4KiB), fastest of %d interleaved "
                "rounds, in Msamples/s:\n", kRounds);
    for (const Stream &s : streams) {
        std::vector<uint8_t> inbuf;
        std::vector<int16_t> pcm;
        std::vector<uint64_t> mem;
        double best[3] = {1e30, 1e30, 1e30};
        uint64_t samples = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (int variant = 0; variant < 3; ++variant) {
                const auto start = std::chrono::steady_clock::now();
                if (variant == 0)
                    samples = hostDecode(s, 4096, 4096, inbuf, pcm, [](const int16_t *p, uint32_t) { benchmark::DoNotOptimize(p); });
                else
                    readAll(s, variant == 2, mem, pcm, [](const int16_t *p, std::size_t) { benchmark::DoNotOptimize(p); });
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                if (took.count() < best[variant]) best[variant] = took.count();
            }
        }
        const double host = static_cast<double>(samples) / best[0];
        std::printf("reader %-10s host %8.1f  memory_4096 %8.1f = %+5.1f%%  callbacks_4096 %8.1f = %+5.1f%%\n",
                    s.kind.name, host / 1e6, static_cast<double>(samples) / best[1] / 1e6, (best[1] / best[0] - 1) * 100,
                    static_cast<double>(samples) / best[2] / 1e6, (best[2] / best[0] - 1) * 100);
    }
}

}  // namespace adpcmdec_bench
