// SPDX-License-Identifier: MIT
#include "chunk_list.h"

#include <cstring>

#include "le_bytes.h"

namespace adpcmdec_wav {
namespace {

// A RIFF chunk id is four printable ASCII characters; anything else after
// the data is a writer's padding or junk, not a chunk.
bool looksLikeId(const uint8_t *id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

}  // namespace

void ChunkList::note(const uint8_t *head, uint64_t body, uint64_t inputSize) {
    if (sameId(head, "fmt ") || sameId(head, "fact") || sameId(head, "data") || sameId(head, "ds64")) return;
    if (r_.chunkCount == ADPCM_WAV_CHUNKS_LISTED) {
        r_.info.warnings |= ADPCM_WAV_WARN_CHUNKS_LEFT_OUT;
        return;
    }
    ChunkEntry &e = r_.chunks[r_.chunkCount++];
    std::memcpy(e.id, head, 4);
    e.offset = body;
    e.size = readLe32(head + 4);
    if (isKnown(inputSize) && e.size > inputSize - body) e.size = static_cast<uint32_t>(inputSize - body);
}

int32_t listChunksFrom(ByteInput &in, uint64_t from, bool rf64, uint64_t inputSize, ChunkList &list) {
    int32_t err = in.moveTo(from);
    while (err == ADPCM_WAV_OK && in.position() == from) {
        const uint8_t *at = in.need(8, ADPCM_WAV_OK, err);  // the end of the input ends the list
        if (at == nullptr) break;
        uint8_t head[8];
        std::memcpy(head, at, 8);
        const uint32_t size = readLe32(head + 4);
        if (!looksLikeId(head) || (rf64 && size == 0xFFFFFFFFu)) break;
        in.consume(8);
        const uint64_t body = in.position();
        list.note(head, body, inputSize);
        from = body + size + (size & 1);
        err = in.skipTo(from);
    }
    return err;
}

}  // namespace adpcmdec_wav
