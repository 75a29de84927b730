// SPDX-License-Identifier: MIT
#include "wav_writer.h"

#include <cstring>

#include "byte_order.h"

namespace adpcmdec_tool {

bool writePcmWaveHeader(std::FILE *out, uint16_t channels, uint32_t sampleRate, uint32_t dataBytes) {
    unsigned char h[kPcmHeaderBytes];
    const uint32_t riffSize = dataBytes > kUnknownSize - 36 ? kUnknownSize : 36 + dataBytes;
    std::memcpy(h, "RIFF", 4);
    writeLe32(h + 4, riffSize);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    writeLe32(h + 16, 16);
    writeLe16(h + 20, 1);  // PCM
    writeLe16(h + 22, channels);
    writeLe32(h + 24, sampleRate);
    writeLe32(h + 28, sampleRate * channels * 2u);
    writeLe16(h + 32, channels * 2u);
    writeLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    writeLe32(h + 40, dataBytes);
    return std::fwrite(h, 1, sizeof h, out) == sizeof h;
}

}  // namespace adpcmdec_tool
