// SPDX-License-Identifier: MIT
// The call-shape grid: what the decoder does with every host buffer on every
// block size. Streams of both formats, mono and stereo, are made with
// ffmpeg at each block size it writes (32 to 8192 bytes, -block_size); each
// is decoded as a host does (host_loop.h) through input buffers of 256 B to
// 1 MiB with set-up's back-end (or --back-end=NAME), with the portable
// back-end (the code a build without vector paths runs) and, once per
// stream, by libavcodec (one packet per block, as its demuxer hands them
// out). Rounds are interleaved and the fastest of each is kept, so that the
// load of a shared machine touches every variant alike.
//
// Own flags:
//   --streams=DIR     where the streams are made and kept
//   --seconds=N       stream length (default 20)
//   --rounds=N        timed rounds per cell (default 5)
//   --back-end=NAME   the back-end to measure (default: set-up's choice)
//   --only=TEXT       only the streams whose name holds TEXT (ms_st, ima_mono_512, ...)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "host_loop.h"
#include "peers.h"
#include "streams.h"

using namespace adpcmdec_bench;

namespace {

// Builds streams over format, channel count and block size, as far as --only lets them through,
// and measures the chosen back-end on each with a range of input buffer sizes. For each row, main
// calls sameSamples and then measure, so a back-end whose samples differ from the portable code's
// is not timed on that stream. decodeWith selects the back-end through the global gBackEnd just
// before each decode. A Row keeps the fastest times by buffer index, and printGrid turns them into
// ratios, throughputs and minimums.
constexpr uint32_t kBuffers[] = {256, 1024, 4096, 16384, 65536, 1u << 20};
// Labels for kBuffers by index, so the two arrays must keep the same length and order.
constexpr const char *kBufferNames[] = {"256 B", "1 KiB", "4 KiB", "16 KiB", "64 KiB", "1 MiB"};
constexpr std::size_t kBufferCount = sizeof kBuffers / sizeof kBuffers[0];
constexpr unsigned kAligns[] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

struct Options {
    std::string streamDir = ADPCMDEC_BENCH_STREAM_DIR;
    unsigned seconds = 20;
    unsigned rounds = 5;
    std::string only;
};

// The stream's kind.name points into the list of names in main, which therefore has to outlive the
// rows.
struct Row {
    Stream stream;
    double measured[kBufferCount] = {};  // fastest seconds per decode
    double portable[kBufferCount] = {};
    double libavcodec = 0;  // 0: not measured
    uint64_t samples = 0;
};

bool takeFlag(const char *arg, const char *name, std::string &value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    value = arg + n + 1;
    return true;
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (takeFlag(argv[i], "--streams", value)) {
            o.streamDir = value;
        } else if (takeFlag(argv[i], "--seconds", value)) {
            o.seconds = static_cast<unsigned>(std::stoul(value));
        } else if (takeFlag(argv[i], "--rounds", value)) {
            o.rounds = static_cast<unsigned>(std::stoul(value));
        } else if (takeFlag(argv[i], "--only", value)) {
            o.only = value;
        } else if (std::strncmp(argv[i], "--back-end=", 11) == 0) {
            gBackEnd = argv[i] + 11;
        } else {
            std::fprintf(stderr, "adpcmdec_bench_grid: unknown argument %s\n", argv[i]);
            return false;
        }
    }
    // Zero rounds would leave the 1e30 start values of measure in the rows, and they would be
    // printed as times.
    return o.seconds > 0 && o.rounds > 0;
}

std::string processorName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line, name, flags;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        // Skips lines without a value after the colon and the space, which also keeps substr(colon
        // + 2) within the line.
        if (colon == std::string::npos || colon + 2 > line.size()) continue;
        if (line.rfind("model name", 0) == 0 && name.empty()) name = line.substr(colon + 2);
        if (line.rfind("flags", 0) == 0 && flags.empty()) flags = line.substr(colon + 1);
    }
    if (name.empty()) name = "unknown processor";
    // The flags keep the space after the colon, and this adds one at the end, so that the first
    // and last flag also match the search words below, which have a space on both sides to match
    // whole flags only.
    flags.push_back(' ');
    std::vector<std::string> have;
    // The stored name drops both spaces: " avx2 " has 6 characters, and 4 are taken from the
    // second one on.
    for (const char *f : {" avx2 ", " avx512f ", " avx512bw ", " avx512vbmi ", " asimd "})
        if (flags.find(f) != std::string::npos) have.emplace_back(f + 1, std::strlen(f) - 2);
    for (std::size_t i = 0; i < have.size(); ++i) name.append(i == 0 ? " (" : " ").append(have[i]);
    if (!have.empty()) name.push_back(')');
    return name;
}

template <class F>
double timeOnce(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sets gBackEnd and leaves it set, so a later Decoder made without going through here would get
// the same back-end. With `keep` the samples are appended to what it already holds, so a caller
// that reuses the vector must clear it first.
uint64_t decodeWith(const char *backEnd, const Stream &s, uint32_t buffer, std::vector<uint8_t> &in,
                    std::vector<int16_t> &pcm, std::vector<int16_t> *keep = nullptr) {
    gBackEnd = backEnd;
    return hostDecode(s, buffer, buffer, in, pcm, [&](const int16_t *p, uint32_t n) {
        if (keep != nullptr) keep->insert(keep->end(), p, p + n);
    });
}

// The measured back-end must give the portable code's samples at every
// buffer size before anything is timed.
bool sameSamples(const Row &row, const char *measured) {
    std::vector<uint8_t> in;
    std::vector<int16_t> pcm, reference, ours;
    // The reference is decoded once, with 4 KiB buffers. Comparing each buffer size against it
    // catches differences between back-ends and between call sizes alike.
    decodeWith("portable", row.stream, 4096, in, pcm, &reference);
    for (const uint32_t buffer : kBuffers) {
        ours.clear();
        decodeWith(measured, row.stream, buffer, in, pcm, &ours);
        if (ours != reference) {
            std::printf("check %-16s buffer %u: %s differs from the portable code\n", row.stream.kind.name, buffer,
                        measured);
            return false;
        }
    }
    return true;
}

void measure(Row &row, const char *measured, const Peer &peer, unsigned rounds) {
    std::vector<uint8_t> in;
    std::vector<int16_t> pcm, peerOut;
    std::string error;
    // A start value larger than any real time, so that the first round always replaces it. For
    // libavcodec, 0 is kept when there is no peer.
    for (std::size_t b = 0; b < kBufferCount; ++b) row.measured[b] = row.portable[b] = 1e30;
    row.libavcodec = peer.available ? 1e30 : 0;
    for (unsigned r = 0; r < rounds; ++r) {
        for (std::size_t b = 0; b < kBufferCount; ++b) {
            // Alternating which goes first, so neither always warms the caches for the other.
            const bool portableFirst = (r + b) % 2 == 1;
            for (int k = 0; k < 2; ++k) {
                // Both variants run once, in the order portableFirst gives. In round 0 with buffer
                // 0 it is false, so k = 0 runs the measured back-end and k = 1 the portable one;
                // in round 1 the order is reversed.
                const bool portable = (k == 0) == portableFirst;
                double &best = portable ? row.portable[b] : row.measured[b];
                const double t = timeOnce([&] {
                    // Both variants write the same count here, because sameSamples has already
                    // found their samples equal.
                    row.samples = decodeWith(portable ? "portable" : measured, row.stream, kBuffers[b], in, pcm);
                });
                best = std::min(best, t);
            }
        }
        // Timed once a round, outside the buffer loop, as the peer is given the whole stream and
        // no buffer size.
        if (peer.available) {
            const double t = timeOnce([&] { peer.decode(row.stream, peerOut, error); });
            row.libavcodec = std::min(row.libavcodec, t);
        }
    }
}

struct Extremes {
    double value = 1e30;
    std::string where;
    void take(double v, const std::string &at) {
        // Strictly smaller, so on a tie the place seen first is the one reported.
        if (v < value) {
            value = v;
            where = at;
        }
    }
};

std::string cellName(const Row &row, std::size_t b) {
    return std::string(row.stream.kind.name) + " @ " + kBufferNames[b];
}

void printGrid(const std::vector<Row> &rows, const char *measured, bool havePeer) {
    std::printf("\ncell: %s as a multiple of the portable code's throughput / of libavcodec's\n", measured);
    std::printf("%-16s", "stream");
    for (const char *name : kBufferNames) std::printf(" %13s", name);
    std::printf("  %s\n", havePeer ? "libavcodec Msamples/s" : "");
    for (const Row &row : rows) {
        std::printf("%-16s", row.stream.kind.name);
        for (std::size_t b = 0; b < kBufferCount; ++b) {
            // Fastest portable time over fastest measured time: 30 ms against 10 ms prints as
            // 3.00, and a value below 1 means the portable code was faster.
            const double p = row.portable[b] / row.measured[b];
            if (havePeer)
                std::printf("  %5.2f/%6.2f", p, row.libavcodec / row.measured[b]);
            else
                std::printf("  %5.2f/     -", p);
        }
        if (havePeer) std::printf("  %8.1f", static_cast<double>(row.samples) / row.libavcodec / 1e6);
        std::printf("\n");
    }

    std::printf("\n%s throughput in Msamples/s\n%-16s", measured, "stream");
    for (const char *name : kBufferNames) std::printf(" %8s", name);
    std::printf("\n");
    for (const Row &row : rows) {
        std::printf("%-16s", row.stream.kind.name);
        for (std::size_t b = 0; b < kBufferCount; ++b)
            std::printf(" %8.1f", static_cast<double>(row.samples) / row.measured[b] / 1e6);
        std::printf("\n");
    }

    // These two run over every row and buffer for the closing line, while p and l below start
    // afresh for each stream, and later for each buffer.
    Extremes allPortable, allPeer;
    std::printf("\nsmallest ratios per stream (x portable, x libavcodec):\n");
    for (const Row &row : rows) {
        Extremes p, l;
        for (std::size_t b = 0; b < kBufferCount; ++b) {
            p.take(row.portable[b] / row.measured[b], kBufferNames[b]);
            if (havePeer) l.take(row.libavcodec / row.measured[b], kBufferNames[b]);
            allPortable.take(row.portable[b] / row.measured[b], cellName(row, b));
            if (havePeer) allPeer.take(row.libavcodec / row.measured[b], cellName(row, b));
        }
        std::printf("min-row %-16s x%5.2f at %-7s", row.stream.kind.name, p.value, p.where.c_str());
        if (havePeer) std::printf("  x%6.2f at %s", l.value, l.where.c_str());
        std::printf("\n");
    }
    std::printf("smallest ratios per buffer:\n");
    for (std::size_t b = 0; b < kBufferCount; ++b) {
        Extremes p, l;
        for (const Row &row : rows) {
            p.take(row.portable[b] / row.measured[b], row.stream.kind.name);
            if (havePeer) l.take(row.libavcodec / row.measured[b], row.stream.kind.name);
        }
        std::printf("min-buffer %-7s x%5.2f at %-16s", kBufferNames[b], p.value, p.where.c_str());
        if (havePeer) std::printf("  x%6.2f at %s", l.value, l.where.c_str());
        std::printf("\n");
    }
    std::printf("min-all x%.2f portable at %s", allPortable.value, allPortable.where.c_str());
    if (havePeer) std::printf("; x%.2f libavcodec at %s", allPeer.value, allPeer.where.c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    // Read into a local before any decoding, because decodeWith overwrites gBackEnd with
    // "portable" in turn and the chosen name would be lost.
    const char *measured = gBackEnd != nullptr ? gBackEnd : adpcmdec_back_ends::detectedBackEndName();
    if (!isRunnableBackEnd(measured)) {
        std::fprintf(stderr, "adpcmdec_bench_grid: this machine has no back-end %s; it has:", measured);
        for (const char *name : adpcmdec_back_ends::runnableBackEnds()) std::fprintf(stderr, " %s", name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const Peer peer = libavcodecPeer();

    // A deque, because each StreamKind keeps only the c_str() of its name. Adding at the end of a
    // deque leaves the earlier strings where they are, while a growing vector would move them, and
    // with them the characters of short strings. Declared before rows, so it is also destroyed
    // after them.
    std::deque<std::string> names;
    std::vector<Row> rows;
    for (const bool ms : {true, false}) {
        for (const uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
            for (const unsigned align : kAligns) {
                char name[32];
                std::snprintf(name, sizeof name, "%s_%s_%u", ms ? "ms" : "ima", channels == 1 ? "mono" : "st", align);
                names.emplace_back(name);
                // An empty --only is found at position 0 of each name, so without the flag no
                // stream is skipped.
                if (names.back().find(options.only) == std::string::npos) continue;
                const StreamKind kind = {names.back().c_str(),
                                         static_cast<uint16_t>(ms ? 0x0002 : 0x0011),
                                         channels,
                                         nullptr,
                                         ms ? "adpcm_ms" : "adpcm_ima_wav",
                                         align};
                Row row;
                std::string error;
                if (!loadStream(kind, options.streamDir, options.seconds, row.stream, error)) {
                    std::fprintf(stderr, "adpcmdec_bench_grid: %s\n", error.c_str());
                    return 1;
                }
                rows.push_back(std::move(row));
            }
        }
    }
    std::printf("grid on %s: back-end %s, %u-second streams, fastest of %u interleaved rounds\n",
                processorName().c_str(), measured, options.seconds, options.rounds);
    if (!peer.available) std::printf("peer libavcodec: not built in\n");
    for (Row &row : rows) {
        // Stops at the first stream with a difference, before the grid is printed, so no table
        // appears for a back-end that failed.
        if (!sameSamples(row, measured)) return 1;
        measure(row, measured, peer, options.rounds);
        // Progress goes to stderr, one dot per stream, so that the report on stdout can be
        // redirected without it.
        std::fprintf(stderr, ".");
    }
    std::fprintf(stderr, "\n");
    printGrid(rows, measured, peer.available);
    return 0;
}
