// SPDX-License-Identifier: MIT
// Throughput of libadpcmdec_vorn on sox-made streams of the four layouts,
// driven as a host drives it, beside libavcodec and libsndfile when they are
// built in. Before timing, every peer that is bit-exact on a stream must give
// our samples; a difference fails the run.
//
// Own flags (before the Google Benchmark ones):
//   --streams=DIR      where the sox streams are made and kept
//   --seconds=N        stream length (default 60)
//   --back-end=NAME    run that back-end (avx512, avx512-narrow, avx2, sse4.1, neon, neon-narrow,
//                      portable: set-up's choice or a narrower one)
//   --portable         --back-end=portable
//   --whole-blocks=K   decode stream K (ms_mono, ...) once in calls of whole
//                      blocks, print the sample count, and exit: the run to
//                      measure under callgrind
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "back_end_pairs.h"
#include "host_loop.h"
#include "peers.h"
#include "reader_bench.h"
#include "streams.h"

using namespace adpcmdec_bench;

namespace {

// Makes or loads the sample streams, checks that the decoder and its peers agree on them, then
// times them and prints the throughputs side by side. parseOwnFlags takes this program's flags out
// of argv before the benchmark library sees the rest. The streams sit in gStreams, which the
// checks, benchmarks and reports share. Benchmarks are registered per stream under names built
// from the stream kind, and RateReporter stores each rate under that name so that printRatios can
// look it up afterwards. A failed check ends the run before anything is timed.
struct Options {
    std::string streamDir = ADPCMDEC_BENCH_STREAM_DIR;
    unsigned seconds = 60;
    std::string wholeBlocks;
};

// Filled in main before any benchmark is registered, and main adds nothing after that, because the
// benchmarks hold pointers to its elements.
std::vector<Stream> gStreams;

// The sink appends each call's samples to `all`, because hostDecode reuses pcm and overwrites them
// in the next call.
std::vector<int16_t> decodeAll(const Stream &s, uint32_t bufferSize, uint32_t readSize) {
    std::vector<uint8_t> inbuf;
    std::vector<int16_t> pcm, all;
    hostDecode(s, bufferSize, readSize, inbuf, pcm,
               [&](const int16_t *p, uint32_t n) { all.insert(all.end(), p, p + n); });
    return all;
}

// Where two decodings of a stream first differ, or -1. A peer may stop early
// at the length the file's fact chunk gives, so only the shorter length counts
// when the longer one is ours and exceeds it by less than one block.
long long firstDifference(const std::vector<int16_t> &ours, const std::vector<int16_t> &theirs, std::size_t slack) {
    const std::size_t n = std::min(ours.size(), theirs.size());
    for (std::size_t i = 0; i < n; ++i)
        if (ours[i] != theirs[i]) return static_cast<long long>(i);
    // The first test also keeps the subtraction from wrapping, which is reached only when ours is
    // at least as long. With 10000 samples of ours, 8500 of theirs and a slack of 2048, the 1500
    // left over are accepted; with 7000 of theirs the 3000 are not, and 7000 is returned.
    if (theirs.size() > ours.size() || ours.size() - theirs.size() > slack) return static_cast<long long>(n);
    return -1;
}

bool checkPeer(const Peer &peer, const Stream &s, const std::vector<int16_t> &ours, const char *what) {
    std::vector<int16_t> theirs;
    std::string error;
    if (!peer.decode(s, theirs, error)) {
        std::printf("check %-10s %-10s %s: FAILED to decode: %s\n", peer.name, s.kind.name, what, error.c_str());
        return false;
    }
    // A block of 4-bit samples holds at most two per byte, so this bounds one block's samples over
    // all channels: 2048 for a blockAlign of 1024.
    const std::size_t blockSamples = 2u * s.blockAlign;
    const long long at = firstDifference(ours, theirs, blockSamples);
    if (at >= 0) {
        std::printf("check %-10s %-10s %s: DIFFERS at sample %lld (ours %zu samples, theirs %zu)\n", peer.name,
                    s.kind.name, what, at, ours.size(), theirs.size());
        return false;
    }
    std::printf("check %-10s %-10s %s: equal (%zu samples)\n", peer.name, s.kind.name, what, theirs.size());
    return true;
}

bool checkAll(const std::vector<Peer> &peers) {
    bool ok = true;
    for (const Stream &s : gStreams) {
        const std::vector<int16_t> ours = decodeAll(s, 4096, 4096);
        // Reads of 7 bytes make blocks arrive in pieces, and the 64 KiB buffer makes the calls
        // larger; neither may change a sample.
        if (decodeAll(s, 65536, 65536) != ours || decodeAll(s, 4096, 7) != ours) {
            std::printf("check vorn       %-10s: call sizes give different samples\n", s.kind.name);
            ok = false;
        }
        for (const Peer &peer : peers) {
            if (!peer.available) continue;
            if (peer.bitExactOn(s)) {
                // checkPeer stands before `&& ok` so that it still runs, and prints its line,
                // after an earlier check has failed.
                ok = checkPeer(peer, s, ours, "stream") && ok;
                continue;
            }
            std::printf("check %-10s %-10s stream: not compared (not bit-exact on it)\n", peer.name, s.kind.name);
            if (s.kind.formatTag != 0x0002) continue;
            // A peer that is not bit-exact on a Microsoft ADPCM stream may be so on this copy. Our
            // side is decoded again from the copy, since its samples can differ from those in
            // `ours`.
            const Stream zeroed = withPredictorZero(s);
            if (peer.bitExactOn(zeroed))
                ok = checkPeer(peer, zeroed, decodeAll(zeroed, 4096, 4096), "predictor-0 copy") && ok;
        }
    }
    return ok;
}

// `samples` is the total over all iterations, while the bytes are one stream's size times the
// iteration count. The library turns the samples into the items_per_second counter that
// RateReporter reads.
void setRates(benchmark::State &state, const Stream &s, uint64_t samples) {
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.data.size()));
}

// The buffers live outside the timed loop, so only the first pass grows them. Each pass still
// constructs a new Decoder inside hostDecode, and that cost is part of the time.
void benchHost(benchmark::State &state, const Stream *s, uint32_t bufferSize, uint32_t readSize) {
    std::vector<uint8_t> inbuf;
    std::vector<int16_t> pcm;
    uint64_t samples = 0;
    for (auto _ : state) {
        samples += hostDecode(*s, bufferSize, readSize, inbuf, pcm,
                              [](const int16_t *p, uint32_t) { benchmark::DoNotOptimize(p); });
        benchmark::ClobberMemory();
    }
    setRates(state, *s, samples);
}

void benchPeer(benchmark::State &state, const Stream *s, Peer peer) {
    std::vector<int16_t> out;
    std::string error;
    uint64_t samples = 0;
    for (auto _ : state) {
        if (!peer.decode(*s, out, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        samples += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    setRates(state, *s, samples);
}

// Keeps each run's samples per second for the ratio lines.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(OO_Tabular) {}  // no colour codes in logs
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            const auto it = run.counters.find("items_per_second");
            // Aggregates such as means and medians have another run type and are skipped, as are
            // failed runs. When a benchmark is repeated, the last repetition's rate stays, since
            // each one overwrites the entry.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatios(const RateReporter &reporter, const std::vector<Peer> &peers) {
    std::printf("\nthroughput in Msamples/s, and ours as a multiple of each peer's:\n");
    for (const Stream &s : gStreams) {
        const std::string kind = s.kind.name;
        std::map<std::string, double> peerRate;
        for (const Peer &peer : peers) {
            // The keys here and below have to match the names main registers, such as
            // "vorn/ms_mono/host_4KiB". A benchmark that was filtered out has no entry, and its
            // figure is left out.
            const auto it = reporter.rates.find(std::string(peer.name) + "/" + kind);
            if (it != reporter.rates.end()) peerRate[peer.name] = it->second;
        }
        for (const char *buffer : {"host_4KiB", "host_64KiB"}) {
            const auto it = reporter.rates.find("vorn/" + kind + "/" + buffer);
            if (it == reporter.rates.end()) continue;
            std::printf("ratio %-10s %-10s vorn %8.1f", kind.c_str(), buffer, it->second / 1e6);
            for (const auto &[name, rate] : peerRate)
                std::printf("  %s %7.1f = %5.2fx", name.c_str(), rate / 1e6, it->second / rate);
            std::printf("\n");
        }
    }
}

bool takeFlag(const char *arg, const char *name, std::string &value) {
    const std::size_t n = std::strlen(name);
    // Equality over n characters means that arg has at least n, so arg[n] is at worst its
    // terminator. "--seconds=30" gives "30", while "--seconds" alone is no match.
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    value = arg + n + 1;
    return true;
}

Options parseOwnFlags(int &argc, char **argv) {
    Options o;
    // argv[0] is the program name and stays, so kept arguments start at 1. `kept` never passes i,
    // so each argument is read before its slot can be overwritten.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string value;
        // When flags set the same option twice, the last one wins. --back-end leaves gBackEnd
        // pointing into argv itself, past the 11 characters of the flag, and those strings last as
        // long as the program.
        if (takeFlag(argv[i], "--streams", value))
            o.streamDir = value;
        else if (takeFlag(argv[i], "--seconds", value))
            o.seconds = static_cast<unsigned>(std::stoul(value));
        else if (std::strcmp(argv[i], "--portable") == 0)
            gBackEnd = "portable";
        else if (std::strncmp(argv[i], "--back-end=", 11) == 0)
            gBackEnd = argv[i] + 11;
        else if (takeFlag(argv[i], "--whole-blocks", value))
            o.wholeBlocks = value;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return o;
}

// The stream in calls of `blocks` whole blocks, with room for all of them.
uint64_t decodeInBlocks(const Stream &s, uint32_t blocks, std::vector<int16_t> &pcm) {
    return decodeInBlockCalls(s, blocks, pcm, [](const int16_t *p) { benchmark::DoNotOptimize(p); });
}

// A tail shorter than 16 blocks is not decoded: a stream of 35 blocks makes two calls, and the
// printed count covers 32 of them.
int decodeWholeBlocks(const Stream &s) {
    std::vector<int16_t> pcm;
    std::printf("samples %llu\n", static_cast<unsigned long long>(decodeInBlocks(s, 16, pcm)));
    return 0;
}

// Call shapes: every call holds `blocks` whole blocks.
void benchBlocks(benchmark::State &state, const Stream *s, uint32_t blocks) {
    std::vector<int16_t> pcm;
    uint64_t samples = 0;
    for (auto _ : state) {
        samples += decodeInBlocks(*s, blocks, pcm);
        benchmark::ClobberMemory();
    }
    setRates(state, *s, samples);
}

}  // namespace

int main(int argc, char **argv) {
    const Options options = parseOwnFlags(argc, argv);
    if (gBackEnd != nullptr && !isRunnableBackEnd(gBackEnd)) {
        std::fprintf(stderr, "adpcmdec_bench: this machine has no back-end %s; it has:", gBackEnd);
        for (const char *name : adpcmdec_back_ends::runnableBackEnds()) std::fprintf(stderr, " %s", name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    for (const StreamKind &kind : kStreamKinds) {
        if (!options.wholeBlocks.empty() && options.wholeBlocks != kind.name) continue;
        Stream s;
        std::string error;
        if (!loadStream(kind, options.streamDir, options.seconds, s, error)) {
            std::fprintf(stderr, "adpcmdec_bench: %s\n", error.c_str());
            return 1;
        }
        gStreams.push_back(std::move(s));
    }
    if (!options.wholeBlocks.empty()) {
        if (gStreams.empty()) {
            std::fprintf(stderr, "adpcmdec_bench: no stream named %s\n", options.wholeBlocks.c_str());
            return 2;
        }
        return decodeWholeBlocks(gStreams.front());
    }

    const std::vector<Peer> peers = {libavcodecPeer(), libsndfilePeer()};
    for (const Stream &s : gStreams)
        std::printf("stream %-10s %u s, %zu bytes, blockAlign %u\n", s.kind.name, options.seconds, s.data.size(),
                    s.blockAlign);
    for (const Peer &peer : peers)
        if (!peer.available) std::printf("peer %s: not built in\n", peer.name);
    if (!checkAll(peers)) return 1;
    if (!registerReaderBenchmarks(gStreams)) return 1;

    // Each benchmark gets the address of the element, not of a copy, so gStreams must stay as it
    // is until RunSpecifiedBenchmarks returns.
    for (const Stream &s : gStreams) {
        const std::string kind = s.kind.name;
        benchmark::RegisterBenchmark(("vorn/" + kind + "/host_4KiB").c_str(), benchHost, &s, 4096u, 4096u);
        benchmark::RegisterBenchmark(("vorn/" + kind + "/host_64KiB").c_str(), benchHost, &s, 65536u, 65536u);
        benchmark::RegisterBenchmark(("vorn/" + kind + "/calls_7B").c_str(), benchHost, &s, 4096u, 7u);
        benchmark::RegisterBenchmark(("vorn/" + kind + "/calls_1B").c_str(), benchHost, &s, 4096u, 1u);
        for (const uint32_t blocks : {1u, 2u, 3u, 4u, 6u, 8u, 16u})
            benchmark::RegisterBenchmark(("vorn/" + kind + "/blocks_" + std::to_string(blocks)).c_str(), benchBlocks,
                                         &s, blocks);
        for (const Peer &peer : peers)
            if (peer.available)
                benchmark::RegisterBenchmark((std::string(peer.name) + "/" + kind).c_str(), benchPeer, &s, peer);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, peers);
    // printBackEndPairs does its own timing outside the benchmark library, so it runs whatever
    // benchmark filter was given.
    printBackEndPairs(gStreams, peers);
    printReaderCosts(gStreams);
    benchmark::Shutdown();
    return 0;
}
