// SPDX-License-Identifier: MIT
// Fuzzes libadpcmdec_wav through its public interface. The input is a file;
// a generator seeded from its bytes picks reads of random sizes and seeks to
// random frames, from memory and through the callbacks (seekable or not,
// with or without the size). Every frame read must equal the frame at the
// same position of one ADPCM_Decode call over the same data bytes, and the
// reader must never fault, write past a request, or lose its place. Then
// the smallest reader runs beside a default one, 16-bit and float reads
// mixed, and must do exactly what the default one does, in memory of
// exactly its size.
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
    if (info.frames * info.channels > out.size())
        broken("more frames than the data decodes to", info.frames, out.size());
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

// `readers` (one, or a default and a smallest one side by side) take the
// same steps; each must give what the one-call decode gives, and all the
// same results and positions. `floats`: reads take floats or 16-bit samples
// at random (a draw of its own, so that the draws of earlier findings stay).
void exercise(std::initializer_list<ADPCM_WavReader *> readers, const ADPCM_WavInfo &info,
              const std::vector<int16_t> &ref, bool canSeek, std::mt19937_64 &rng, bool floats = false) {
    const unsigned ch = info.channels;
    const uint64_t frames = ref.size() / ch;
    std::vector<int16_t> buf(5000 * ch + 1);
    std::vector<float> fbuf(5000 * ch + 1);
    uint64_t pos = 0;
    for (int op = 0; op < 48; ++op) {
        const unsigned kind = rng() % 8;
        if (kind < 5) {
            const size_t want = kind == 0 ? 1 : kind == 1 ? rng() % 16 : rng() % 5000;
            const bool asFloat = floats && rng() % 2 == 0;
            const uint64_t expect = frames - pos < want ? frames - pos : want;
            for (ADPCM_WavReader *r : readers) {
                buf[want * ch] = 0x5A5A;
                fbuf[want * ch] = 7.0f;
                const size_t got =
                    asFloat ? ADPCM_WavReadFramesF32(r, fbuf.data(), want) : ADPCM_WavReadFrames(r, buf.data(), want);
                if (kTrace)
                    std::fprintf(stderr, "read %zu at %llu: %zu\n", want, static_cast<unsigned long long>(pos), got);
                if (buf[want * ch] != 0x5A5A || fbuf[want * ch] != 7.0f) broken("wrote past the request", want);
                if (got != expect) broken("read count", got, expect);
                for (size_t i = 0; asFloat && i < got * ch; ++i)
                    if (fbuf[i] != static_cast<float>(ref[pos * ch + i]) / 32768.0f)
                        broken("float frames differ", pos, i);
                if (!asFloat && std::memcmp(buf.data(), ref.data() + pos * ch, got * ch * sizeof(int16_t)) != 0)
                    broken("frames differ from a one-call decode", pos, got);
            }
            pos += expect;
        } else {
            uint64_t target = kind == 5 ? rng() % (frames + 2) : kind == 6 ? pos + rng() % 3000 : rng();
            const uint64_t from = pos;
            for (ADPCM_WavReader *r : readers) {
                const int32_t err = ADPCM_WavSeekFrame(r, target);
                if (kTrace)
                    std::fprintf(stderr, "seek %llu from %llu: %d\n", static_cast<unsigned long long>(target),
                                 static_cast<unsigned long long>(from), static_cast<int>(err));
                if (target > frames) {
                    if (err != ADPCM_WAV_ERR_SEEK_PAST_END) broken("seek past the end accepted", target, frames);
                    // Input that cannot seek may be left at the end; every
                    // reader where the first one was.
                    if (!canSeek && r == *readers.begin()) pos = ADPCM_WavTellFrame(r);
                } else if (!canSeek && target < from) {
                    if (err != ADPCM_WAV_ERR_SEEK_BACKWARD)
                        broken("backward seek without a seek callback", target, from);
                } else {
                    if (err != ADPCM_WAV_OK) broken("seek refused", target, static_cast<uint64_t>(err));
                    pos = target;
                }
            }
        }
        for (ADPCM_WavReader *r : readers) {
            if (ADPCM_WavTellFrame(r) != pos) broken("position", ADPCM_WavTellFrame(r), pos);
            if (ADPCM_WavLastError(r) == ADPCM_WAV_ERR_READ) broken("a read error without one");
        }
    }
}

// Reads each reader to the end from where it is: the rest of the one-call
// decode, and then the counts that memory gave at once.
void readRest(std::initializer_list<ADPCM_WavReader *> readers, const ADPCM_WavInfo &info,
              const std::vector<int16_t> &ref) {
    for (ADPCM_WavReader *r : readers) {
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
    }
}

// A block of exactly `size` bytes on the heap, so that AddressSanitizer
// reports a reader that writes past the memory it was given.
struct ExactMemory {
    explicit ExactMemory(size_t n) : size(n), bytes(static_cast<uint64_t *>(std::malloc(n))) {
        if (bytes == nullptr) std::abort();
    }
    ~ExactMemory() { std::free(bytes); }
    ExactMemory(const ExactMemory &) = delete;
    ExactMemory &operator=(const ExactMemory &) = delete;
    size_t size;
    uint64_t *bytes;
};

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
    if (info.dataOffset + info.dataBytes > size)
        broken("data beyond the input", info.dataOffset + info.dataBytes, size);
    const std::vector<int16_t> ref = referenceDecode(data, info);
    if (kTrace)
        std::fprintf(stderr, "memory: format %u, %u channels, block %u, %llu frames, data %llu at %llu\n",
                     info.formatTag, info.channels, info.blockAlign, static_cast<unsigned long long>(info.frames),
                     static_cast<unsigned long long>(info.dataBytes), static_cast<unsigned long long>(info.dataOffset));
    exercise({r}, info, ref, true, rng);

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
                     pipe    ? "pipe"
                     : sized ? "seekable"
                             : "seekable, no size",
                     in.largestRead, static_cast<unsigned long long>(viaCallbacks.frames));
    if (sized && viaCallbacks.frames != info.frames) broken("frame counts differ", viaCallbacks.frames, info.frames);
    exercise({r}, info, ref, !pipe, rng);
    readRest({r}, info, ref);

    // The smallest readers beside default ones: from memory, then through
    // callbacks of a kind of their own draw.
    std::mt19937_64 small(seed ^ 0x9E3779B97F4A7C15ull);
    static std::vector<uint64_t> other((ADPCM_WavGetReaderSize() + 7) / 8);
    const uint32_t smallestMemory = ADPCM_WavGetReaderSizeFor(1) - ADPCM_WAV_SMALLEST_WINDOW;
    ExactMemory tiny(smallestMemory);
    ADPCM_WavReader *byDefault = ADPCM_WavOpenMemory(other.data(), data, size, nullptr, &error);
    ADPCM_WavReader *smallest = ADPCM_WavOpenMemoryIn(tiny.bytes, smallestMemory, data, size, nullptr, &error);
    if (byDefault == nullptr || smallest == nullptr) broken("a reader size refuses what the default opened");
    exercise({byDefault, smallest}, info, ref, true, small, true);
    readRest({byDefault, smallest}, info, ref);

    Input inA{data, size, 0, 1 + static_cast<size_t>(small() % 4096)};
    Input inB = inA;
    const unsigned how = small() % 3;  // a pipe, seekable with a size, seekable without
    io.seek = how == 0 ? nullptr : &Input::seek;
    io.size = how == 1 ? &Input::total : nullptr;
    ADPCM_WavIO ioA = io, ioB = io;
    ioA.user = &inA;
    ioB.user = &inB;
    ExactMemory window(ADPCM_WavGetReaderSizeFor(1));
    byDefault = ADPCM_WavOpen(other.data(), &ioA, nullptr, &error);
    ADPCM_WavInfo smallInfo{};
    smallest = ADPCM_WavOpenIn(window.bytes, static_cast<uint32_t>(window.size), &ioB, &smallInfo, &error);
    ExactMemory block(ADPCM_WavGetReaderSizeFor(smallInfo.blockAlign + 16u));
    if (smallest == nullptr && error == ADPCM_WAV_ERR_MEMORY && how == 0) {
        // A fact count on a pipe: the smallest reader that works holds a block.
        inB.pos = 0;
        smallest = ADPCM_WavOpenIn(block.bytes, static_cast<uint32_t>(block.size), &ioB, nullptr, &error);
    }
    if (byDefault == nullptr || smallest == nullptr)
        broken("a reader size refuses what the default opened", static_cast<uint64_t>(error));
    exercise({byDefault, smallest}, info, ref, how != 0, small, true);
    readRest({byDefault, smallest}, info, ref);
    return 0;
}
