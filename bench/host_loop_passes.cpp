// SPDX-License-Identifier: MIT
// Decodes one benchmark stream a given number of times, for counting
// instructions under qemu (bench/qemu-instructions-per-sample.sh): runs of
// one and of three passes differ by two passes of decoding alone, without
// start-up, file reading and set-up. No dependencies beyond the library, so
// it builds for every cross target.
//
// Usage: adpcmdec_host_loop DIR KIND SECONDS PASSES MODE [UNIT]
//        adpcmdec_host_loop --units
//   DIR/KIND-SECONDSs.wav is the stream (made with sox when missing, as the
//   benchmark makes it; under qemu, make it on the build machine first).
//   MODE blocks=N: calls of N whole blocks; host: a 4 KiB input buffer
//   refilled as a media host does (host_loop.h).
//   UNIT is the name of the back-end to run (engine/back_ends.h): the one
//   set-up chooses or a narrower one; --units lists them, one name a line,
//   from the one set-up chooses down to the portable code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_loop.h"
#include "streams.h"

using namespace adpcmdec_bench;

namespace {

int listUnits() {
    for (const char *name : adpcmdec_back_ends::runnableBackEnds()) std::printf("%s\n", name);
    return 0;
}

// One call per `blocks` whole blocks, with room for all of them.
uint64_t decodeWholeBlocks(const Stream &s, uint32_t blocks) {
    std::vector<int16_t> pcm;
    return decodeInBlockCalls(s, blocks, pcm, [](const int16_t *) {});
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--units") == 0) return listUnits();
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s DIR KIND SECONDS PASSES blocks=N|host [UNIT] | --units\n", argv[0]);
        return 1;
    }
    const StreamKind *kind = nullptr;
    for (const StreamKind &k : kStreamKinds)
        if (std::strcmp(k.name, argv[2]) == 0) kind = &k;
    const std::string mode = argv[5];
    const uint32_t blocks = mode.rfind("blocks=", 0) == 0 ? static_cast<uint32_t>(std::atoi(mode.c_str() + 7)) : 0;
    if (kind == nullptr || (blocks == 0 && mode != "host")) {
        std::fprintf(stderr, "%s: unknown stream kind or mode\n", argv[0]);
        return 1;
    }
    if (argc == 7) {
        gBackEnd = argv[6];
        if (!isRunnableBackEnd(gBackEnd)) {
            std::fprintf(stderr, "%s: this machine has no back-end %s\n", argv[0], gBackEnd);
            return 1;
        }
    }
    Stream s;
    std::string error;
    if (!loadStream(*kind, argv[1], static_cast<unsigned>(std::atoi(argv[3])), s, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    const int passes = std::atoi(argv[4]);
    uint64_t samples = 0;
    std::vector<uint8_t> inbuf;
    std::vector<int16_t> pcm;
    for (int pass = 0; pass < passes; ++pass)
        samples = mode == "host" ? hostDecode(s, 4096, 4096, inbuf, pcm, [](const int16_t *, uint32_t) {})
                                 : decodeWholeBlocks(s, blocks);
    std::printf("samples %llu\n", static_cast<unsigned long long>(samples));
    return 0;
}
