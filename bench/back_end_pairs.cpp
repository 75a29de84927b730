// SPDX-License-Identifier: MIT
#include "back_end_pairs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "engine/back_ends.h"
#include "host_loop.h"

namespace adpcmdec_bench {
namespace {

// Times one back-end against the next narrower one by running both on the same work, one right
// after the other, and prints medians over the rounds. For each stream, printBackEndPairs builds a
// list of call shapes as closures over shared buffers, then runs each closure under both back-ends
// in each round. The choice travels through the global gBackEnd, which a Decoder reads when it is
// constructed, so it has to be set before a closure runs. The caller's value is put back at the
// end.
constexpr int kRounds = 11;

double seconds(const std::function<void()> &run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Cycles per second: 20 million dependent adds take one cycle each. 0 where
// the chain is not written for the processor.
double measuredClock() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Has to be a multiple of 100, because the loop subtracts 100 per pass and stops only at
    // exactly zero: 20,000,000 adds are 200,000 passes.
    constexpr uint64_t kAdds = 20'000'000;
    return kAdds / seconds([] {
               uint64_t n = kAdds, x = 0;
               __asm__ volatile("1:\n\t.rept 100\n\taddq $1, %0\n\t.endr\n\tsubq $100, %1\n\tjnz 1b"
                                : "+r"(x), "+r"(n));
           });
#else
    return 0;
#endif
}

// Takes a copy because sorting reorders it. With 11 rounds the result is element 5, the true
// middle; an even count would give the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const adpcmdec_vorn::BackEndRow *rowNamed(const char *name) {
    for (const adpcmdec_vorn::BackEndRow &row : adpcmdec_vorn::kBackEnds)
        if (std::string(row.name) == name) return &row;
    return nullptr;
}

// The stream in calls of `bytes` decoded in place, as a host that reads each
// piece into the tail of its output buffer does (the input at 3 n bytes for
// n input bytes, the output room 4 n).
uint64_t decodeInPlace(const Stream &s, uint32_t bytes, std::vector<int16_t> &buffer) {
    Decoder dec(s);
    buffer.resize(2u * bytes);
    // The input takes the last quarter of the buffer. A byte gives at most two 16-bit samples, so
    // after k of n bytes the output ends at 4k, which is not past the next input byte at 3n + k.
    auto *const tail = reinterpret_cast<uint8_t *>(buffer.data()) + 3u * bytes;
    uint64_t samples = 0;
    for (std::size_t pos = 0; pos + bytes <= s.data.size(); pos += bytes) {
        std::memcpy(tail, s.data.data() + pos, bytes);
        uint32_t outBytes = 4 * bytes;
        ADPCM_Decode(dec.state, tail, bytes, buffer.data(), &outBytes);
        samples += outBytes / 2;
    }
    return samples;
}

struct Shape {
    std::string name;
    std::function<uint64_t()> run;  // the samples decoded
};

}  // namespace

void printBackEndPairs(const std::vector<Stream> &streams, const std::vector<Peer> &peers) {
    const char *saved = gBackEnd;
    const adpcmdec_back_ends::BackEndNames runnable = adpcmdec_back_ends::runnableBackEnds();
    const char *wide = saved != nullptr ? saved : runnable.names[0];
    const char *narrow = nullptr;
    // Relies on the list running from wide to narrow. The last entry has no successor, so narrow
    // stays null and the function returns without printing.
    for (std::size_t i = 0; i + 1 < runnable.count; ++i)
        if (std::string(runnable.names[i]) == wide) narrow = runnable.names[i + 1];
    const adpcmdec_vorn::BackEndRow *wideRow = rowNamed(wide);
    if (narrow == nullptr || wideRow == nullptr) return;
    const Peer *peer = nullptr;
    for (const Peer &p : peers)
        if (p.available && peer == nullptr) peer = &p;

    std::printf(
        "\nback-ends in paired rounds: %s against %s%s%s, medians of %d rounds, in Msamples/s and as multiples; "
        "cycles per sample at the clock measured in each round\n",
        wide, narrow, peer != nullptr ? " and " : "", peer != nullptr ? peer->name : "", kRounds);
    std::vector<double> clocks;
    for (const Stream &s : streams) {
        std::vector<uint8_t> inbuf;
        std::vector<int16_t> pcm, peerOut;
        // `buffer` is captured by value because the parameter is gone once the outer lambda
        // returns; the stream and the vectors outlive the closures.
        const auto host = [&](uint32_t buffer) {
            return [&, buffer] { return hostDecode(s, buffer, buffer, inbuf, pcm, [](const int16_t *, uint32_t) {}); };
        };
        const auto format =
            s.kind.formatTag == 0x0002 ? adpcmdec_vorn::Format::msAdpcm : adpcmdec_vorn::Format::imaAdpcm;
        const unsigned lanes = wideRow->shape(format).lanes;
        std::vector<Shape> shapes = {{"host_4KiB", host(4096)},
                                     {"host_64KiB", host(65536)},
                                     {"inplace_64KiB", [&] { return decodeInPlace(s, 65536, pcm); }}};
        // Without this test `blocks` could be 0, and decodeInBlockCalls would never advance. As an
        // example, 16 lanes on a stereo stream give calls of 8 blocks, named group_8.
        if (lanes >= s.kind.channels) {
            const uint32_t blocks = lanes / s.kind.channels;
            shapes.push_back({"group_" + std::to_string(blocks),
                              [&, blocks] { return decodeInBlockCalls(s, blocks, pcm, [](const int16_t *) {}); }});
        }
        struct Times {
            std::vector<double> wide, narrow, ratio, peerRatio, cycles;
            uint64_t samples = 0;
        };
        std::vector<Times> times(shapes.size());
        std::string error;
        for (int round = 0; round < kRounds; ++round) {
            const double clock = measuredClock();
            clocks.push_back(clock);
            double peerSeconds = 0;
            if (peer != nullptr) peerSeconds = seconds([&] { peer->decode(s, peerOut, error); });
            for (std::size_t k = 0; k < shapes.size(); ++k) {
                Times &t = times[k];
                double w = 0, n = 0;
                const auto timeWide = [&] {
                    gBackEnd = wide;
                    w = seconds([&] { t.samples = shapes[k].run(); });
                };
                const auto timeNarrow = [&] {
                    gBackEnd = narrow;
                    n = seconds([&] { shapes[k].run(); });
                };
                if (round % 2 == 0) {
                    timeWide();
                    timeNarrow();
                } else {
                    timeNarrow();
                    timeWide();
                }
                t.wide.push_back(w);
                t.narrow.push_back(n);
                // Times are inverse to throughput, so narrow goes on top: 30 ms against 20 ms
                // makes the wide back-end 1.50x as fast.
                t.ratio.push_back(n / w);
                if (peer != nullptr) t.peerRatio.push_back(peerSeconds / w);
                // Seconds times cycles per second, over samples: 0.01 s at 3 GHz for 60 million
                // samples is 0.5 cycles each.
                if (clock > 0) t.cycles.push_back(w * clock / static_cast<double>(t.samples));
            }
        }
        for (std::size_t k = 0; k < shapes.size(); ++k) {
            const Times &t = times[k];
            const double samples = static_cast<double>(t.samples) / 1e6;
            std::printf("pair %-10s %-13s %s %8.1f", s.kind.name, shapes[k].name.c_str(), wide,
                        samples / median(t.wide));
            if (!t.cycles.empty()) std::printf(" (%.2f cycles/sample)", median(t.cycles));
            std::printf("  %s %8.1f = %5.2fx", narrow, samples / median(t.narrow), median(t.ratio));
            if (peer != nullptr) std::printf("  %s = %5.2fx", peer->name, median(t.peerRatio));
            std::printf("\n");
        }
    }
    if (!clocks.empty() && median(clocks) > 0) std::printf("pair clock %.2f GHz (median)\n", median(clocks) / 1e9);
    gBackEnd = saved;
}

}  // namespace adpcmdec_bench
