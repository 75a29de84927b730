// SPDX-License-Identifier: MIT
// A C++ host built against an installed libadpcmdec_vorn through
// find_package: decodes an IMA ADPCM stereo stream one byte at a time,
// re-offering unconsumed bytes, and checks the samples. Exits 0 on a match.
#include <adpcmdec_vorn.h>

#include <cstdio>
#include <vector>

namespace {

// Header left: sample 16, index 5; right: sample 32, index 5; then one
// 8-byte data unit (four bytes for each channel).
const std::vector<uint8_t> kStream = {0x10, 0x00, 0x05, 0x00, 0x20, 0x00, 0x05, 0x00,
                                      0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
const std::vector<int16_t> kExpected = {16,  32,  38,  54,   84,   100,  185,  201,  405,
                                        421, 878, 894, 1898, 1914, 4083, 4099, 8767, 8783};

}  // namespace

int main() {
    uint32_t outRoom = 0, stateSize = 0;
    if (ADPCM_GetDecBufferSize(1024, &outRoom, &stateSize) != 1) return std::fprintf(stderr, "size query\n"), 1;
    std::vector<void *> stateMem((stateSize + sizeof(void *) - 1) / sizeof(void *));

    ADPCM_FormatInfo info{};
    info.formatTag = ADPCM_FORMAT_DVIADPCM;
    info.channels = 2;
    info.sampleRate = 22050;
    info.blockAlign = 512;
    info.bitsPerSample = 4;
    ADPCM_DecState *dec = ADPCM_InitDecoder(stateMem.data(), &info);
    if (static_cast<void *>(dec) != stateMem.data()) return std::fprintf(stderr, "set-up refused\n"), 1;

    std::vector<int16_t> decoded;
    std::vector<int16_t> pcm(outRoom / 2);
    std::size_t consumed = 0, offered = 0;
    while (consumed < kStream.size()) {
        if (offered < kStream.size()) ++offered;
        uint32_t outBytes = outRoom;
        const uint32_t used = ADPCM_Decode(dec, kStream.data() + consumed, static_cast<uint32_t>(offered - consumed),
                                           pcm.data(), &outBytes);
        decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + outBytes / 2);
        consumed += used;
        if (used == 0 && offered == kStream.size()) break;
    }
    if (consumed != kStream.size() || decoded != kExpected) {
        std::fprintf(stderr, "consumed %zu of %zu bytes, %zu samples:", consumed, kStream.size(), decoded.size());
        for (int16_t s : decoded) std::fprintf(stderr, " %d", s);
        std::fprintf(stderr, "\n");
        return 1;
    }
    std::printf("c++ consumer: %zu samples ok\n", decoded.size());
    return 0;
}
