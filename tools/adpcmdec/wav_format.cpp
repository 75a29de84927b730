#include "wav_format.h"

#include <cstring>

namespace adpcmdec_tool {
namespace {

uint16_t le16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void put16(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char *p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

bool readExact(std::FILE *in, unsigned char *buf, std::size_t n) { return std::fread(buf, 1, n, in) == n; }

bool skipBytes(std::FILE *in, uint64_t n) {
    unsigned char buf[4096];
    while (n > 0) {
        const std::size_t step = n < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf;
        if (std::fread(buf, 1, step, in) != step) return false;
        n -= step;
    }
    return true;
}

bool parseFormat(const std::vector<unsigned char> &body, WaveFormat &f, std::string &error) {
    if (body.size() < 16) {
        error = "fmt chunk is too short";
        return false;
    }
    f.formatTag = le16(&body[0]);
    f.channels = le16(&body[2]);
    f.sampleRate = le32(&body[4]);
    f.blockAlign = le16(&body[12]);
    f.bitsPerSample = le16(&body[14]);
    f.extra.clear();
    if (body.size() >= 18) {
        std::size_t cbSize = le16(&body[16]);
        if (cbSize > body.size() - 18) cbSize = body.size() - 18;
        f.extra.assign(body.begin() + 18, body.begin() + 18 + static_cast<std::ptrdiff_t>(cbSize));
    }
    return true;
}

}  // namespace

bool readWaveHeader(std::FILE *in, WaveStream &out, std::string &error) {
    unsigned char riff[12];
    if (!readExact(in, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (;;) {
        unsigned char head[8];
        if (!readExact(in, head, sizeof head)) {
            error = haveFormat ? "no data chunk" : "no fmt chunk";
            return false;
        }
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size > 65536) {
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
            if ((size & 1) != 0 && !skipBytes(in, 1)) {
                error = "no data chunk";
                return false;
            }
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data chunk comes before any fmt chunk";
                return false;
            }
            out.dataSize = size;
            return true;
        } else if (!skipBytes(in, uint64_t{size} + (size & 1))) {
            error = haveFormat ? "no data chunk" : "no fmt chunk";
            return false;
        }
    }
}

bool writePcmWaveHeader(std::FILE *out, uint16_t channels, uint32_t sampleRate, uint32_t dataBytes) {
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, channels);
    put32(h + 24, sampleRate);
    put32(h + 28, sampleRate * channels * 2u);
    put16(h + 32, channels * 2u);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
    return std::fwrite(h, 1, sizeof h, out) == sizeof h;
}

}  // namespace adpcmdec_tool
