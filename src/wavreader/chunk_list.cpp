// SPDX-License-Identifier: MIT
#include "chunk_list.h"

#include <cstring>

#include "le_bytes.h"

namespace adpcmdec_wav {
void ChunkList::note(const uint8_t *head, uint64_t body, uint64_t inputSize) {
    if (r_.chunkCount == ADPCM_WAV_CHUNKS_LISTED) {
        r_.info.warnings |= ADPCM_WAV_WARN_CHUNKS_LEFT_OUT;
        return;
    }
    ChunkEntry &e = r_.chunks[r_.chunkCount++];
    std::memcpy(e.id, head, 4);
    e.offset = body;
    e.size = readLe32(head + 4);
    // An unknown size (kUnknown) is beyond any body's end.
    if (e.size > inputSize - body) e.size = static_cast<uint32_t>(inputSize - body);
}

}  // namespace adpcmdec_wav
