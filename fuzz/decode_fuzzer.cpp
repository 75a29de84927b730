// SPDX-License-Identifier: MIT
// Fuzzes set-up and decoding with a description and a stream from the
// input. The stream is decoded once in a single call and once in pieces with
// chosen output rooms, re-offering the bytes a call left, and the library's
// own promises are checked on every call: no more written than the room, no
// more consumed than a quarter of it, two bytes reported per sample, and in
// the end the same samples and the same state either way. A refused set-up
// must leave every byte of the state memory as it was.
//
// The single call is made on every back-end the machine has (the one that
// set-up chooses and each narrower one down to the portable code), and each
// must match the reference walker exactly; the pieces run on one of them,
// chosen by the input. The input describes the stream as a pattern repeated
// to any length (decode_input.h), so blocks of up to 64 KiB and the wrap of
// the 16-bit block position are in reach. ADPCMDEC_FUZZ_BACK_END=NAME (an
// environment variable read by this harness, not by the library) starts the
// list at that back-end, to fuzz the narrower ones on their own.
//
// Every buffer is a heap block of exactly the size the library is told, so
// AddressSanitizer reports a single byte read or written past it.
//
// A stream that libadpcmdec_wav can read (its block align a header and whole
// units) is also wrapped in a WAVE file and read through the smallest
// reader, from memory and from a pipe, in requests the entries give: the
// samples of the one call, with blocks of up to 64 KiB in reach.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adpcmdec_vorn.h"
#include "adpcmdec_wav.h"
#include "decode_input.h"
#include "engine/back_end_testing.h"
#include "engine/dec_state.h"
#include "reference_walker.h"

namespace {

using adpcmdec_fuzz::DecodeInput;

constexpr uint32_t kStateSize = 156;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// A heap block of exactly `size` bytes, filled with `fill`.
struct Exact {
    explicit Exact(std::size_t n, unsigned char fill = 0xA5)
        : size(n), bytes(static_cast<unsigned char *>(std::malloc(n))) {
        if (bytes == nullptr && n != 0) std::abort();
        if (n != 0) std::memset(bytes, fill, n);
    }
    ~Exact() { std::free(bytes); }
    Exact(const Exact &) = delete;
    Exact &operator=(const Exact &) = delete;
    std::size_t size;
    unsigned char *bytes;
};

ADPCM_FormatInfo describe(const DecodeInput &in, const void *extra) {
    ADPCM_FormatInfo info{};
    const bool raw = (in.flags & 4u) != 0;
    info.formatTag = raw ? in.rawFormatTag : (in.flags & 1u) != 0 ? ADPCM_FORMAT_MSADPCM : ADPCM_FORMAT_DVIADPCM;
    info.channels = raw ? in.rawChannels : static_cast<uint16_t>((in.flags & 2u) != 0 ? 2 : 1);
    info.bitsPerSample = raw ? in.rawBitsPerSample : 4;
    info.sampleRate = 8000;
    info.blockAlign = in.blockAlign;
    info.extraSize = static_cast<uint16_t>(in.extraSize);
    info.extraData = (in.flags & 8u) != 0 ? nullptr : extra;
    return info;
}

// A description that set-up must refuse, made from an accepted one.
ADPCM_FormatInfo spoiled(ADPCM_FormatInfo info, uint8_t flags) {
    switch ((flags >> 4) & 3u) {
        case 0:
            info.bitsPerSample = static_cast<uint16_t>(info.bitsPerSample + 1);
            break;
        case 1:
            info.blockAlign = 0;
            break;
        case 2:
            info.channels = 3;
            break;
        default:
            info.formatTag |= 0x10000u;
            break;
    }
    return info;
}

bool sameDecoderState(const unsigned char *a, const unsigned char *b) {
    ADPCM_DecState x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    x.inBytes = y.inBytes = 0;
    x.usedBytes = y.usedBytes = 0;
    x.outSamples = y.outSamples = 0;
    return std::memcmp(&x, &y, sizeof x) == 0 && std::memcmp(a + sizeof x, b + sizeof x, kStateSize - sizeof x) == 0;
}

// What a call leaves that the host can rely on; the staging slots are
// scratch that a faster path need not fill.
bool sameObservableState(const ADPCM_DecState &a, const ADPCM_DecState &b) {
    return a.usedBytes == b.usedBytes && a.outSamples == b.outSamples && a.blockPos == b.blockPos &&
           a.pending == b.pending && std::memcmp(a.ms, b.ms, sizeof a.ms) == 0 &&
           std::memcmp(a.dvi, b.dvi, sizeof a.dvi) == 0;
}

// One ADPCM_Decode call on exact-size copies of the input and the room.
uint32_t decodeCall(ADPCM_DecState *st, const uint8_t *in, uint32_t inSize, uint32_t room, std::vector<int16_t> &all) {
    Exact input(inSize);
    if (inSize != 0) std::memcpy(input.bytes, in, inSize);
    Exact output(room);
    uint32_t outSize = room;
    const uint32_t used = ADPCM_Decode(st, input.bytes, inSize, reinterpret_cast<int16_t *>(output.bytes), &outSize);
    check(used <= inSize, "consumed more than offered");
    check(used <= room / 4, "consumed more than a quarter of the room");
    check(outSize <= room, "wrote more than the room");
    check(outSize == 2 * st->outSamples, "reported bytes are not twice the samples");
    check(used == st->usedBytes, "returned count is not usedBytes");
    check(outSize <= 4 * used, "more than two samples per consumed byte");
    check(st->pending == 0, "samples left pending");
    for (std::size_t b = outSize; b < room; ++b) check(output.bytes[b] == 0xA5, "wrote past the reported bytes");
    const auto *samples = reinterpret_cast<const int16_t *>(output.bytes);
    all.insert(all.end(), samples, samples + outSize / 2);
    return used;
}

// The stream in a WAVE file: fmt chunk with the extra data, then the data.
std::vector<uint8_t> waveFile(const ADPCM_FormatInfo &info, const DecodeInput &in) {
    std::vector<uint8_t> f;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto fmtSize = static_cast<uint32_t>(18 + in.extraSize);
    const auto dataSize = static_cast<uint32_t>(in.stream.size());
    f.insert(f.end(), {'R', 'I', 'F', 'F'});
    put(4 + 8 + fmtSize + (fmtSize & 1) + 8 + dataSize, 4);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(fmtSize, 4);
    put(info.formatTag, 2);
    put(info.channels, 2);
    put(info.sampleRate, 4);
    put(0, 4);
    put(info.blockAlign, 2);
    put(info.bitsPerSample, 2);
    put(static_cast<uint32_t>(in.extraSize), 2);
    f.insert(f.end(), in.extra, in.extra + in.extraSize);
    if (fmtSize & 1) f.push_back(0);
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    put(dataSize, 4);
    f.insert(f.end(), in.stream.begin(), in.stream.end());
    return f;
}

struct Pipe {
    const std::vector<uint8_t> *bytes;
    std::size_t pos = 0;
    static size_t read(void *user, void *buf, size_t n) {
        auto *p = static_cast<Pipe *>(user);
        const std::size_t left = p->bytes->size() - p->pos;
        if (n > left) n = left;
        if (n > 0) std::memcpy(buf, p->bytes->data() + p->pos, n);
        p->pos += n;
        return n;
    }
};

// The smallest reader's frames, in requests of the entries' sizes, must be
// the one call's samples.
void readThroughTheSmallestReader(const ADPCM_FormatInfo &info, const DecodeInput &in,
                                  const std::vector<int16_t> &whole) {
    const std::vector<uint8_t> file = waveFile(info, in);
    const uint32_t memSize = ADPCM_WavGetReaderSizeFor(1);
    for (const bool pipe : {false, true}) {
        Exact mem(memSize);
        Pipe source{&file};
        ADPCM_WavIO io{};
        io.read = &Pipe::read;
        io.user = &source;
        ADPCM_WavInfo wav{};
        int32_t error = 0;
        ADPCM_WavReader *r = pipe ? ADPCM_WavOpenIn(mem.bytes, memSize, &io, &wav, &error)
                                  : ADPCM_WavOpenMemoryIn(mem.bytes, memSize, file.data(), file.size(), &wav, &error);
        if (r == nullptr && error == ADPCM_WAV_ERR_BLOCK_ALIGN) return;  // a block the decoder never sees end
        check(r != nullptr, "the smallest reader refuses a stream the decoder takes");
        std::vector<int16_t> got;
        std::vector<int16_t> pcm;
        for (std::size_t call = 0;; ++call) {
            const std::size_t want = in.calls[call % in.calls.size()].extraOffered * (1 + in.stream.size() / 4096);
            pcm.assign(want * info.channels, 0);
            const std::size_t n = ADPCM_WavReadFrames(r, pcm.data(), want);
            got.insert(got.end(), pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(n * info.channels));
            if (n < want) break;
        }
        check(ADPCM_WavLastError(r) == ADPCM_WAV_OK, "the smallest reader failed");
        check(got == whole, "the smallest reader read other samples than one call");
    }
}

// The back-ends to compare, widest first.
std::vector<const char *> gBackEnds;

std::vector<const char *> machineBackEnds(const char *first) {
    const adpcmdec_back_ends::BackEndNames runnable = adpcmdec_back_ends::runnableBackEnds();
    std::vector<const char *> names(runnable.begin(), runnable.end());
    if (first != nullptr) {
        const auto at =
            std::find_if(names.begin(), names.end(), [&](const char *n) { return std::strcmp(n, first) == 0; });
        if (at == names.end()) {
            std::fprintf(stderr, "decode fuzzer: this machine has no back-end %s\n", first);
            std::abort();
        }
        names.erase(names.begin(), at);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gBackEnds = machineBackEnds(std::getenv("ADPCMDEC_FUZZ_BACK_END"));
    std::fprintf(stderr, "decode fuzzer: back-ends");
    for (const char *name : gBackEnds) std::fprintf(stderr, " %s", name);
    // The rows this build has that the processor cannot run (AVX-512 on one
    // without it) are not compared: say so.
    const adpcmdec_back_ends::BackEndNames runnable = adpcmdec_back_ends::runnableBackEnds();
    for (const adpcmdec_vorn::BackEndRow &row : adpcmdec_vorn::kBackEnds)
        if (row.built && std::none_of(runnable.begin(), runnable.end(),
                                      [&](const char *n) { return std::strcmp(n, row.name) == 0; }))
            std::fprintf(stderr, " (skipped, not on this processor: %s)", row.name);
    std::fprintf(stderr, "\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    DecodeInput in;
    if (!adpcmdec_fuzz::parseDecodeInput(data, size, in)) return 0;

    // Extra data at an odd address, ending exactly where its size says.
    Exact extraBlock(in.extraSize + 1);
    if (in.extraSize != 0) std::memcpy(extraBlock.bytes + 1, in.extra, in.extraSize);
    const ADPCM_FormatInfo info = describe(in, extraBlock.bytes + 1);
    const ADPCM_FormatInfo infoBefore = info;

    Exact oneMem(kStateSize, static_cast<unsigned char>(size));
    Exact pieceMem(kStateSize, 0x3C);
    std::vector<unsigned char> pristine(oneMem.bytes, oneMem.bytes + kStateSize);
    ADPCM_DecState *one = ADPCM_InitDecoder(oneMem.bytes, &info);
    check(std::memcmp(&info, &infoBefore, sizeof info) == 0, "set-up wrote to the description");
    if (one == nullptr) {
        check(std::memcmp(oneMem.bytes, pristine.data(), kStateSize) == 0, "a refused set-up changed the state");
        return 0;
    }
    check(one == reinterpret_cast<ADPCM_DecState *>(oneMem.bytes), "set-up returned another address");
    ADPCM_DecState *pieces = ADPCM_InitDecoder(pieceMem.bytes, &info);
    check(pieces != nullptr && std::memcmp(oneMem.bytes, pieceMem.bytes, kStateSize) == 0,
          "the same description set up twice differs");

    // The reference walker over the whole stream in one call.
    const auto total = static_cast<uint32_t>(in.stream.size());
    Exact referenceMem(kStateSize, 0x5A);
    ADPCM_DecState *reference = ADPCM_InitDecoder(referenceMem.bytes, &info);
    std::vector<int16_t> referenceSamples(2 * std::size_t{total} + 1);
    uint32_t referenceBytes = 4 * total;
    const uint32_t referenceUsed =
        differential::referenceDecode(reference, in.stream.data(), total, referenceSamples.data(), &referenceBytes);
    referenceSamples.resize(referenceBytes / 2);

    // The same call on every back-end; the one the pieces run on is kept.
    const char *piecesBackEnd = gBackEnds[((in.flags >> 6) & 3u) % gBackEnds.size()];
    std::vector<int16_t> whole;
    uint32_t wholeUsed = 0;
    std::vector<unsigned char> wholeState;
    for (const char *backEnd : gBackEnds) {
        if (backEnd != gBackEnds.front()) check(ADPCM_InitDecoder(oneMem.bytes, &info) == one, "set-up again failed");
        check(adpcmdec_back_ends::forceBackEnd(*one, backEnd), "a back-end of this machine cannot be chosen");
        std::vector<int16_t> samples;
        const uint32_t used = decodeCall(one, in.stream.data(), total, 4 * total, samples);
        check(used == referenceUsed, "consumed another amount than the reference walker");
        check(samples == referenceSamples, "decoded other samples than the reference walker");
        check(sameObservableState(*reference, *one), "left another state than the reference walker");
        if (backEnd == piecesBackEnd) {
            whole = std::move(samples);
            wholeUsed = used;
            wholeState.assign(oneMem.bytes, oneMem.bytes + kStateSize);
        }
    }
    check(adpcmdec_back_ends::forceBackEnd(*pieces, piecesBackEnd), "a back-end of this machine cannot be chosen");

    // The same stream in pieces.
    std::vector<int16_t> split;
    std::size_t pos = 0;         // bytes consumed
    std::size_t offeredEnd = 0;  // bytes offered so far
    const std::size_t refuseAt = in.calls.size() / 2;
    // Long streams in larger pieces and rooms, and after kMaxSmallCalls calls
    // with room for all that is offered, so that an input takes a few
    // thousand calls at most.
    const std::size_t pieceScale = 1 + in.stream.size() / 16384;
    constexpr std::size_t kMaxSmallCalls = 2048;
    for (std::size_t call = 0; pos < in.stream.size(); ++call) {
        const adpcmdec_fuzz::CallEntry &e = in.calls[call % in.calls.size()];
        if (call == refuseAt) {
            const ADPCM_FormatInfo bad = spoiled(info, in.flags);
            const std::vector<unsigned char> before(pieceMem.bytes, pieceMem.bytes + kStateSize);
            check(ADPCM_InitDecoder(pieceMem.bytes, &bad) == nullptr, "a spoiled description was accepted");
            check(std::memcmp(pieceMem.bytes, before.data(), kStateSize) == 0, "a refused set-up changed a decoder");
        }
        offeredEnd = std::min(in.stream.size(), std::max(offeredEnd, pos) + e.extraOffered * pieceScale);
        const auto offered = static_cast<uint32_t>(offeredEnd - pos);
        // A room beyond four bytes per offered byte acts as that room; a
        // few bytes more still show a write past what was consumed.
        const uint32_t fullRoom = 4 * offered;
        const bool small = e.room != adpcmdec_fuzz::kRoomForAll && call < kMaxSmallCalls;
        const uint32_t room =
            small ? std::min<uint32_t>(static_cast<uint32_t>(e.room * pieceScale), fullRoom + 8) : fullRoom;
        uint32_t used = decodeCall(pieces, in.stream.data() + pos, offered, room, split);
        // Stalled by a small room, the host retries with room for all it
        // offered (so that the bytes held never pile up).
        if (used == 0 && room < fullRoom) used = decodeCall(pieces, in.stream.data() + pos, offered, fullRoom, split);
        if (used == 0 && offeredEnd == in.stream.size()) break;  // an incomplete header or unit is left
        pos += used;
    }

    check(pos == wholeUsed, "pieces consumed another amount than one call");
    check(split == whole, "pieces decoded other samples than one call");
    check(sameDecoderState(wholeState.data(), pieceMem.bytes), "pieces left another state than one call");

    // The same bytes to the WAVE reader as the fmt chunk gives them, which is
    // what the decoder got unless the extra data was withheld.
    const bool raw = (in.flags & 4u) != 0, noExtra = (in.flags & 8u) != 0;
    if (!raw && !noExtra) readThroughTheSmallestReader(info, in, whole);
    return 0;
}
