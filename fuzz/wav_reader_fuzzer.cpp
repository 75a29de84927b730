// SPDX-License-Identifier: MIT
// Fuzzes libadpcmdec_wav through its public interface. The input is a file;
// a generator seeded from its bytes picks reads of random sizes and seeks to
// random frames, from memory and through the callbacks (seekable or not,
// with or without the size). Every frame read must equal the frame at the
// same position of one ADPCM_Decode call over the same data bytes, and the
// reader must never fault, write past a request, or lose its place.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "adpcmdec_vorn.h"
#include "adpcmdec_wav.h"

namespace {

[[noreturn]] void broken(const char *what, uint64_t a = 0, uint64_t b = 0) {
    std::fprintf(stderr, "broken promise: %s (%llu, %llu)\n", what, static_cast<unsigned long long>(a),
                 static_cast<unsigned long long>(b));
    std::abort();
}

// The samples of one decode call over the whole data, cut to the frame count.
std::vector<int16_t> referenceDecode(const uint8_t *file, const ADPCM_WavInfo &info) {
    std::vector<uint16_t> words(ADPCM_WAV_EXTRA_KEPT / 2);
    const uint32_t extra = info.extraSize < ADPCM_WAV_EXTRA_KEPT ? info.extraSize : ADPCM_WAV_EXTRA_KEPT;
    for (uint32_t i = 0; i < extra / 2; ++i)
        words[i] = static_cast<uint16_t>(info.extraData[2 * i] | (info.extraData[2 * i + 1] << 8));
    if (extra % 2 != 0) words[extra / 2] = info.extraData[extra - 1];
    ADPCM_FormatInfo d{};
    d.formatTag = info.formatTag;
    d.channels = info.channels;
    d.sampleRate = info.sampleRate;
    d.blockAlign = info.blockAlign;
    d.bitsPerSample = info.bitsPerSample;
    d.extraSize = static_cast<uint16_t>(extra);
    d.extraData = extra > 0 ? words.data() : nullptr;
    alignas(16) unsigned char mem[256];
    ADPCM_DecState *st = ADPCM_InitDecoder(mem, &d);
    if (st == nullptr) broken("the reader opened what the decoder refuses");
    std::vector<int16_t> out(info.dataBytes * 2 + 64);
    auto room = static_cast<uint32_t>(out.size() * 2);
    ADPCM_Decode(st, file + info.dataOffset, static_cast<uint32_t>(info.dataBytes), out.data(), &room);
    out.resize(room / 2);
    if (info.frames * info.channels > out.size()) broken("more frames than the data decodes to", info.frames, out.size());
    out.resize(info.frames * info.channels);
    return out;
}

struct Input {
    const uint8_t *data;
    size_t size;
    uint64_t pos = 0;
    size_t largestRead;
    static size_t read(void *user, void *buf, size_t n) {
        auto *in = static_cast<Input *>(user);
        if (n > in->largestRead) n = in->largestRead;
        const uint64_t left = in->pos < in->size ? in->size - in->pos : 0;
        if (n > left) n = static_cast<size_t>(left);
        if (n > 0) std::memcpy(buf, in->data + in->pos, n);
        in->pos += n;
        return n;
    }
    static int seek(void *user, uint64_t offset) {
        static_cast<Input *>(user)->pos = offset;
        return 0;
    }
    static uint64_t total(void *user) { return static_cast<Input *>(user)->size; }
};

// ADPCMDEC_FUZZ_TRACE=1 in the environment prints each step, to replay a finding.
const bool kTrace = std::getenv("ADPCMDEC_FUZZ_TRACE") != nullptr;

void exercise(ADPCM_WavReader *r, const ADPCM_WavInfo &info, const std::vector<int16_t> &ref, bool canSeek,
              std::mt19937_64 &rng) {
    const unsigned ch = info.channels;
    const uint64_t frames = ref.size() / ch;
    std::vector<int16_t> buf(5000 * ch + 1);
    uint64_t pos = 0;
    for (int op = 0; op < 48; ++op) {
        const unsigned kind = rng() % 8;
        if (kind < 5) {
            const size_t want = kind == 0 ? 1 : kind == 1 ? rng() % 16 : rng() % 5000;
            buf[want * ch] = 0x5A5A;
            const size_t got = ADPCM_WavReadFrames(r, buf.data(), want);
            if (kTrace) std::fprintf(stderr, "read %zu at %llu: %zu\n", want, static_cast<unsigned long long>(pos), got);
            if (buf[want * ch] != 0x5A5A) broken("wrote past the request", want);
            const uint64_t expect = frames - pos < want ? frames - pos : want;
            if (got != expect) broken("read count", got, expect);
            if (std::memcmp(buf.data(), ref.data() + pos * ch, got * ch * sizeof(int16_t)) != 0)
                broken("frames differ from a one-call decode", pos, got);
            pos += got;
        } else {
            uint64_t target = kind == 5 ? rng() % (frames + 2) : kind == 6 ? pos + rng() % 3000 : rng();
            const int32_t err = ADPCM_WavSeekFrame(r, target);
            if (kTrace)
                std::fprintf(stderr, "seek %llu from %llu: %d\n", static_cast<unsigned long long>(target),
                             static_cast<unsigned long long>(pos), static_cast<int>(err));
            if (target > frames) {
                if (err != ADPCM_WAV_ERR_SEEK_PAST_END) broken("seek past the end accepted", target, frames);
                if (!canSeek) pos = ADPCM_WavTellFrame(r);  // may be left at the end
            } else if (!canSeek && target < pos) {
                if (err != ADPCM_WAV_ERR_SEEK_BACKWARD) broken("backward seek without a seek callback", target, pos);
            } else {
                if (err != ADPCM_WAV_OK) broken("seek refused", target, static_cast<uint64_t>(err));
                pos = target;
            }
        }
        if (ADPCM_WavTellFrame(r) != pos) broken("position", ADPCM_WavTellFrame(r), pos);
        if (ADPCM_WavLastError(r) == ADPCM_WAV_ERR_READ) broken("a read error without one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    static std::vector<uint64_t> mem((ADPCM_WavGetReaderSize() + 7) / 8);
    uint64_t seed = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
    std::mt19937_64 rng(seed);

    ADPCM_WavInfo info{};
    int32_t error = -1;
    ADPCM_WavReader *r = ADPCM_WavOpenMemory(mem.data(), data, size, &info, &error);
    if (r == nullptr) {
        if (error == ADPCM_WAV_OK) broken("refused without a reason");
        if (ADPCM_WavErrorText(error) == nullptr) broken("no text");
        return 0;
    }
    if (info.frames == UINT64_MAX || info.dataBytes == UINT64_MAX) broken("a memory input of unknown length");
    if (info.dataOffset + info.dataBytes > size) broken("data beyond the input", info.dataOffset + info.dataBytes, size);
    const std::vector<int16_t> ref = referenceDecode(data, info);
    if (kTrace)
        std::fprintf(stderr, "memory: format %u, %u channels, block %u, %llu frames, data %llu at %llu\n", info.formatTag,
                     info.channels, info.blockAlign, static_cast<unsigned long long>(info.frames),
                     static_cast<unsigned long long>(info.dataBytes), static_cast<unsigned long long>(info.dataOffset));
    exercise(r, info, ref, true, rng);

    // The same through the callbacks: seekable with its size or without
    // it, or a pipe. (The size choice comes from the seed, so that the
    // generator's draws stay those of earlier findings.)
    Input in{data, size, 0, 1 + static_cast<size_t>(rng() % 4096)};
    const bool pipe = rng() % 2 == 0;
    const bool sized = !pipe && (seed >> 63) == 0;
    ADPCM_WavIO io{};
    io.read = &Input::read;
    io.seek = pipe ? nullptr : &Input::seek;
    io.size = sized ? &Input::total : nullptr;
    io.user = &in;
    ADPCM_WavInfo viaCallbacks{};
    r = ADPCM_WavOpen(mem.data(), &io, &viaCallbacks, &error);
    if (r == nullptr) broken("the callbacks refuse what memory opened", static_cast<uint64_t>(error));
    if (kTrace)
        std::fprintf(stderr, "callbacks (%s, reads of %zu): %llu frames\n",
                     pipe ? "pipe" : sized ? "seekable" : "seekable, no size", in.largestRead,
                     static_cast<unsigned long long>(viaCallbacks.frames));
    if (sized && viaCallbacks.frames != info.frames) broken("frame counts differ", viaCallbacks.frames, info.frames);
    exercise(r, info, ref, !pipe, rng);
    // Read to the end: the counts are then what memory gave at once.
    const uint64_t at = ADPCM_WavTellFrame(r);
    std::vector<int16_t> rest;
    std::vector<int16_t> buf(4096 * info.channels);
    for (;;) {
        const size_t got = ADPCM_WavReadFrames(r, buf.data(), 4096);
        rest.insert(rest.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
        if (got < 4096) break;
    }
    if (at * info.channels + rest.size() != ref.size() ||
        !std::equal(rest.begin(), rest.end(), ref.begin() + static_cast<std::ptrdiff_t>(at * info.channels)))
        broken("the rest of the stream differs", at, rest.size());
    ADPCM_WavInfo after{};
    ADPCM_WavGetInfo(r, &after);
    if (after.frames != info.frames) broken("final frame counts differ", after.frames, info.frames);
    if ((after.warnings & ADPCM_WAV_WARN_FACT_IGNORED) != (info.warnings & ADPCM_WAV_WARN_FACT_IGNORED))
        broken("fact judged differently", after.warnings, info.warnings);
    return 0;
}
