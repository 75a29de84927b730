// SPDX-License-Identifier: MIT
#include "wav_format.h"

#include <cstring>

#include "byte_order.h"

namespace adpcmdec_tool {
namespace {

// WAVE_FORMAT_EXTENSIBLE's sub-format GUID is the format tag followed by
// this fixed tail (KSDATAFORMAT_SUBTYPE base).
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t kExtensibleBytes = 22;  // samples/valid bits, channel mask, GUID
// Bounds the size field, which comes straight from the file, before a buffer of that size is
// allocated for the chunk's body.
constexpr uint32_t kLargestFmtChunk = 65536;

bool readExact(std::FILE *in, unsigned char *buf, std::size_t n) { return std::fread(buf, 1, n, in) == n; }

// Reads and discards instead of seeking, so it also works on a pipe. False when the input ends
// before `n` bytes have passed; with `n` at 0 it succeeds without reading.
bool skipBytes(std::FILE *in, uint64_t n) {
    unsigned char buf[4096];
    while (n > 0) {
        const std::size_t step = n < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf;
        if (std::fread(buf, 1, step, in) != step) return false;
        n -= step;
    }
    return true;
}

// `tail` starts just after the cbSize word, and `tailSize` is already cut down to what the chunk
// really holds, so the one length check here covers the fixed reads below.
bool parseExtensible(const unsigned char *tail, std::size_t tailSize, WaveFormat &f, std::string &error) {
    if (tailSize < kExtensibleBytes) {
        error = "WAVE_FORMAT_EXTENSIBLE fmt chunk is too short";
        return false;
    }
    const unsigned char *guid = tail + 6;
    // The GUID's first two bytes are the format tag and vary, so only the 14 after them are
    // compared.
    if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0) {
        error = "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format";
        return false;
    }
    // Replaces the 0xFFFE set by parseFormat; fileFormatTag keeps it.
    f.formatTag = readLe16(guid);
    // The union's first word is the samples per block for compressed
    // sub-formats; anything after the GUID is format-specific.
    f.extra.assign(tail, tail + 2);
    // With a tail of exactly 22 bytes this adds nothing and `extra` is 2 bytes long; a tail of 54
    // gives 2 + 32 = 34.
    f.extra.insert(f.extra.end(), tail + kExtensibleBytes, tail + tailSize);
    return true;
}

bool parseFormat(const std::vector<unsigned char> &body, WaveFormat &f, std::string &error) {
    if (body.size() < 16) {
        error = "fmt chunk is too short";
        return false;
    }
    f.fileFormatTag = readLe16(&body[0]);
    f.formatTag = f.fileFormatTag;
    f.channels = readLe16(&body[2]);
    f.sampleRate = readLe32(&body[4]);
    f.blockAlign = readLe16(&body[12]);
    f.bitsPerSample = readLe16(&body[14]);
    f.extra.clear();
    // Stays 0 for a plain 16-byte body, which has no size word, and `extra` is then empty.
    std::size_t cbSize = 0;
    if (body.size() >= 18) {
        cbSize = readLe16(&body[16]);
        // A cbSize that claims more than the chunk holds is cut to what is there: in a 50-byte
        // body, a claim of 40 becomes 32.
        if (cbSize > body.size() - 18) cbSize = body.size() - 18;
    }
    const unsigned char *tail = body.data() + 18;
    if (f.fileFormatTag == kFormatExtensible) return parseExtensible(tail, cbSize, f, error);
    f.extra.assign(tail, tail + cbSize);
    return true;
}

}  // namespace

// Walks the chunks strictly forwards, so `in` never has to seek. On success it stands at the first
// byte of the sample data.
bool readWaveHeader(std::FILE *in, WaveStream &out, std::string &error) {
    out = WaveStream{};
    unsigned char riff[12];
    if (!readExact(in, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (;;) {
        unsigned char head[8];
        // The end of the input, or fewer than 8 bytes before it, ends the walk; the message names
        // the chunk that was still being waited for.
        if (!readExact(in, head, sizeof head)) {
            error = haveFormat ? "no data chunk" : "no fmt chunk";
            return false;
        }
        const uint32_t size = readLe32(head + 4);
        // Summed in 64 bits because a size of 0xFFFFFFFF plus its pad byte would wrap to 0 in 32.
        // A size of 5 takes up 6 bytes, one of 4 just 4.
        const uint64_t padded = uint64_t{size} + (size & 1);  // chunks are padded to even length
        if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                error = "no fmt chunk before the data chunk";
                return false;
            }
            out.dataSize = size;
            // Streaming writers leave the size at 0 or 0xFFFFFFFF.
            out.dataSizeKnown = size != 0 && size != 0xFFFFFFFFu;
            // Returns without reading the body, so chunks that follow the data are not seen here.
            return true;
        }
        // The first fmt chunk counts; a later one falls through to the skip at the end of the
        // loop.
        if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
            if (size > kLargestFmtChunk) {
                error = "fmt chunk is too large";
                return false;
            }
            std::vector<unsigned char> body(size);
            if (!readExact(in, body.data(), body.size())) {
                error = "fmt chunk is cut short";
                return false;
            }
            if (!parseFormat(body, out.format, error)) return false;
            haveFormat = true;
            // The body is consumed, so this passes over the pad byte alone, if there is one.
            if (!skipBytes(in, padded - size)) {
                error = "no data chunk";
                return false;
            }
            continue;
        }
        // Tests whether a count was stored, not its value: a first count of 0 still makes later
        // fact chunks be skipped. One too short for the count is skipped as well.
        if (std::memcmp(head, "fact", 4) == 0 && size >= 4 && !out.factSamples) {
            unsigned char count[4];
            if (!readExact(in, count, sizeof count)) {
                error = "fact chunk is cut short";
                return false;
            }
            out.factSamples = readLe32(count);
            // Four bytes are already read; the rest of the chunk and its pad byte must go too, or
            // the next header would be read from the wrong place.
            if (!skipBytes(in, padded - 4)) {
                error = haveFormat ? "no data chunk" : "no fmt chunk";
                return false;
            }
            continue;
        }
        if (!skipBytes(in, padded)) {
            error = haveFormat ? "no data chunk" : "no fmt chunk";
            return false;
        }
    }
}

// Rounds the word count up: 5 bytes give 3 words, two read as little-endian pairs and the third
// holding the last byte in its low half. No bytes give no words.
std::vector<uint16_t> extraWords(const std::vector<unsigned char> &bytes) {
    std::vector<uint16_t> words((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) words[i] = readLe16(&bytes[2 * i]);
    if (bytes.size() % 2 != 0) words.back() = bytes.back();  // a lone last byte the decoder never reads
    return words;
}

}  // namespace adpcmdec_tool
