// adpcmdec IN.wav OUT.wav: decodes a Microsoft or IMA ADPCM WAVE file to
// 16-bit PCM WAVE with libadpcmdec_vorn, driving it as a media host does.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adpcmdec_vorn.h"
#include "wav_format.h"

using namespace adpcmdec_tool;

namespace {

constexpr uint32_t kInputBufferSize = 16384;

const char *formatName(uint16_t tag) {
    switch (tag) {
    case 0x0001: return "PCM";
    case 0x0002: return "Microsoft ADPCM";
    case 0x0003: return "IEEE float";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0055: return "MPEG layer 3";
    case 0xFFFE: return "WAVE_FORMAT_EXTENSIBLE";
    default: return "unknown";
    }
}

int fail(const char *path, const std::string &what, int code) {
    std::fprintf(stderr, "adpcmdec: %s: %s\n", path, what.c_str());
    return code;
}

// Little-endian host words, as the library reads its extra data.
std::vector<uint16_t> extraWords(const std::vector<unsigned char> &bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: adpcmdec IN.wav OUT.wav\n");
        return 2;
    }
    const char *inPath = argv[1];
    const char *outPath = argv[2];
    std::FILE *in = std::fopen(inPath, "rb");
    if (in == nullptr) return fail(inPath, std::strerror(errno), 4);

    WaveStream wave;
    std::string error;
    if (!readWaveHeader(in, wave, error)) return fail(inPath, error, 3);
    const WaveFormat &f = wave.format;
    if (f.formatTag != 0x0002 && f.formatTag != 0x0011) {
        char what[96];
        std::snprintf(what, sizeof what, "unsupported format %s (0x%04X)", formatName(f.formatTag), f.formatTag);
        return fail(inPath, what, 3);
    }

    const std::vector<uint16_t> extra = extraWords(f.extra);
    ADPCM_FormatInfo info{};
    info.formatTag = f.formatTag;
    info.channels = f.channels;
    info.sampleRate = f.sampleRate;
    info.blockAlign = f.blockAlign;
    info.bitsPerSample = f.bitsPerSample;
    info.extraSize = static_cast<uint16_t>(extra.size() * 2);
    info.extraData = extra.empty() ? nullptr : extra.data();

    uint32_t outBufSize = 0, stateSize = 0;
    if (!ADPCM_GetDecBufferSize(kInputBufferSize, &outBufSize, &stateSize)) return fail(inPath, "size query refused", 5);
    std::vector<void *> stateMem((stateSize + sizeof(void *) - 1) / sizeof(void *));
    ADPCM_DecState *st = ADPCM_InitDecoder(stateMem.data(), &info);
    if (st == nullptr) {
        char what[128];
        std::snprintf(what, sizeof what, "decoder refuses the stream (%u channels, %u bits per sample, block align %u)",
                      f.channels, f.bitsPerSample, f.blockAlign);
        return fail(inPath, what, 3);
    }

    std::FILE *out = std::fopen(outPath, "wb");
    if (out == nullptr) return fail(outPath, std::strerror(errno), 4);
    if (!writePcmWaveHeader(out, f.channels, f.sampleRate, 0)) return fail(outPath, "write failed", 4);

    std::vector<uint8_t> inBuf(kInputBufferSize);
    std::vector<int16_t> pcm(outBufSize / 2);
    std::size_t held = 0;  // unconsumed bytes kept at the front of inBuf
    uint64_t left = wave.dataSize;
    uint64_t pcmBytes = 0;
    for (;;) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(inBuf.size() - held, left));
        const std::size_t got = std::fread(inBuf.data() + held, 1, want, in);
        left -= got;
        const std::size_t avail = held + got;
        uint32_t outSize = outBufSize;
        const uint32_t used = ADPCM_Decode(st, inBuf.data(), static_cast<uint32_t>(avail), pcm.data(), &outSize);
        // WAVE is little-endian; the library writes host order.
        if (outSize > 0 && std::fwrite(pcm.data(), 1, outSize, out) != outSize) return fail(outPath, "write failed", 4);
        pcmBytes += outSize;
        held = avail - used;
        std::memmove(inBuf.data(), inBuf.data() + used, held);
        if (got == 0 && used == 0) break;
    }
    std::fclose(in);
    if (pcmBytes > 0xFFFFFFFFu - 36) return fail(outPath, "output too large for WAVE", 4);
    if (std::fseek(out, 0, SEEK_SET) != 0 ||
        !writePcmWaveHeader(out, f.channels, f.sampleRate, static_cast<uint32_t>(pcmBytes)) || std::fclose(out) != 0)
        return fail(outPath, "write failed", 4);
    std::printf("%s: %s, %u channel(s), %u Hz, %llu samples per channel -> %s\n", inPath, formatName(f.formatTag),
                f.channels, f.sampleRate, static_cast<unsigned long long>(pcmBytes / 2 / f.channels), outPath);
    return 0;
}
