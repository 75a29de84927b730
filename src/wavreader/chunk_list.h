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
    // input offset `body`, unless it is fmt, fact, data or ds64. `inputSize`
    // (kUnknown when not known) cuts a size that claims more than is there.
    void note(const uint8_t *head, uint64_t body, uint64_t inputSize);

private:
    ADPCM_WavReader &r_;
};

// Lists the chunks from input offset `from` (after the data chunk) to the end
// of the input, seeking over their bodies; stops at an RF64 size that only a
// ds64 table gives, and at bytes that are not a chunk header. Leaves the
// input anywhere after `from`; 0 or the input's error.
int32_t listChunksFrom(ByteInput &in, uint64_t from, bool rf64, uint64_t inputSize, ChunkList &list);

}  // namespace adpcmdec_wav
