// SPDX-License-Identifier: MIT
// The chunks a reader lists for its host (ADPCM_WavChunkAt): every chunk
// other than the ones it reads itself, by id, body offset and size, without
// reading a body.
#pragma once

#include <cstdint>

#include "byte_input.h"
#include "reader_state.h"

namespace adpcmdec_wav {

class ChunkList {
public:
    explicit ChunkList(ADPCM_WavReader &r) : r_(r) {}
    // Lists the chunk whose 8-byte header is `head` and whose body starts at
    // input offset `body` (the caller leaves out fmt, fact, data and ds64,
    // which the reader reads itself). `inputSize`
    // (kUnknown when not known) cuts a size that claims more than is there.
    void note(const uint8_t *head, uint64_t body, uint64_t inputSize);

private:
    ADPCM_WavReader &r_;
};

}  // namespace adpcmdec_wav
