// SPDX-License-Identifier: MIT
#include <sndfile.h>

#include <cstring>

#include "peers.h"

namespace adpcmdec_bench {
namespace {

// The whole WAVE file as a read-only virtual file.
struct MemoryFile {
    const std::vector<uint8_t> *bytes;
    sf_count_t pos;
};

sf_count_t fileLength(void *user) { return static_cast<sf_count_t>(static_cast<MemoryFile *>(user)->bytes->size()); }

sf_count_t fileSeek(sf_count_t offset, int whence, void *user) {
    auto *f = static_cast<MemoryFile *>(user);
    const auto size = static_cast<sf_count_t>(f->bytes->size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR) to += f->pos;
    if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return -1;
    f->pos = to;
    return to;
}

sf_count_t fileRead(void *ptr, sf_count_t count, void *user) {
    auto *f = static_cast<MemoryFile *>(user);
    const auto size = static_cast<sf_count_t>(f->bytes->size());
    if (count > size - f->pos) count = size - f->pos;
    std::memcpy(ptr, f->bytes->data() + f->pos, static_cast<std::size_t>(count));
    f->pos += count;
    return count;
}

sf_count_t fileWrite(const void *, sf_count_t, void *) { return 0; }
sf_count_t fileTell(void *user) { return static_cast<MemoryFile *>(user)->pos; }

bool decode(const Stream &stream, std::vector<int16_t> &out, std::string &error) {
    SF_VIRTUAL_IO io{fileLength, fileSeek, fileRead, fileWrite, fileTell};
    MemoryFile file{&stream.file, 0};
    SF_INFO info{};
    SNDFILE *sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sf == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    out.clear();
    constexpr sf_count_t kChunkItems = 8192;
    for (;;) {
        const std::size_t at = out.size();
        out.resize(at + kChunkItems);
        const sf_count_t got = sf_read_short(sf, out.data() + at, kChunkItems);
        out.resize(at + static_cast<std::size_t>(got));
        if (got < kChunkItems) break;
    }
    sf_close(sf);
    return true;
}

bool bitExact(const Stream &) { return true; }

}  // namespace

Peer libsndfilePeer() { return {"libsndfile", true, decode, bitExact}; }

}  // namespace adpcmdec_bench
