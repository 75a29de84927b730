// SPDX-License-Identifier: MIT
// A C++ host built against an installed libadpcmdec_wav through
// find_package: for each file named on the command line, reads the whole
// stream from memory, then through std::FILE callbacks in random request
// sizes with seeks back and forth, and requires the same samples at the same
// frames. Exits 0 when all match.
#include <adpcmdec_wav.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

size_t readFile(void *user, void *buf, size_t n) {
    const size_t got = std::fread(buf, 1, n, static_cast<std::FILE *>(user));
    return got == 0 && std::ferror(static_cast<std::FILE *>(user)) ? static_cast<size_t>(-1) : got;
}
int seekFile(void *user, uint64_t offset) {
    return std::fseek(static_cast<std::FILE *>(user), static_cast<long>(offset), SEEK_SET);
}

bool check(const char *path) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::vector<void *> mem(ADPCM_WavGetReaderSize() / sizeof(void *) + 1);

    ADPCM_WavInfo info{};
    int32_t error = 0;
    ADPCM_WavReader *r = ADPCM_WavOpenMemory(mem.data(), bytes.data(), bytes.size(), &info, &error);
    if (r == nullptr) return std::fprintf(stderr, "%s: %s\n", path, ADPCM_WavErrorText(error)), false;
    std::vector<int16_t> full(static_cast<size_t>(info.frames) * info.channels);
    if (ADPCM_WavReadFrames(r, full.data(), static_cast<size_t>(info.frames)) != info.frames) return false;

    std::rewind(f);
    ADPCM_WavIO io{};
    io.read = readFile;
    io.seek = seekFile;
    io.user = f;
    r = ADPCM_WavOpen(mem.data(), &io, nullptr, &error);
    if (r == nullptr) return false;
    std::mt19937 rng(1);
    std::vector<int16_t> pcm(3000 * info.channels);
    for (int step = 0; step < 200; ++step) {
        if (step % 5 == 0) {
            const uint64_t to = rng() % info.frames;
            if (ADPCM_WavSeekFrame(r, to) != 0) return std::fprintf(stderr, "%s: seek\n", path), false;
        }
        const uint64_t at = ADPCM_WavTellFrame(r);
        const size_t want = 1 + rng() % 3000;
        const size_t got = ADPCM_WavReadFrames(r, pcm.data(), want);
        const uint64_t left = info.frames - at;
        if (got != (left < want ? left : want)) return std::fprintf(stderr, "%s: count\n", path), false;
        for (size_t i = 0; i < got * info.channels; ++i)
            if (pcm[i] != full[at * info.channels + i])
                return std::fprintf(stderr, "%s: frame %llu\n", path, static_cast<unsigned long long>(at)), false;
    }
    std::fclose(f);
    std::printf("wav c++ consumer: %s: %llu frames ok\n", path, static_cast<unsigned long long>(info.frames));
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (!check(argv[i])) return 1;
    return argc > 1 ? 0 : 2;
}
