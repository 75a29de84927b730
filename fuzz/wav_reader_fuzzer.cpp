// SPDX-License-Identifier: MIT
// Fuzzes the adpcmdec WAVE reader with arbitrary files: it must refuse what
// it cannot read with a reason, and never fault.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wav_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (file == nullptr) return 0;
    adpcmdec_tool::WaveStream stream;
    std::string error;
    const bool read = adpcmdec_tool::readWaveHeader(file, stream, error);
    std::fclose(file);
    if (!read && error.empty()) {
        std::fprintf(stderr, "refused without a reason\n");
        std::abort();
    }
    return 0;
}
