// SPDX-License-Identifier: MIT
#include "wav_writer.h"

#include <cstring>
#include <utility>

#include "byte_order.h"

namespace adpcmdec_tool {
namespace {

// Builds WAVE headers in memory and decides which kind a file needs; writing them out is left to
// the caller. The small put functions append little-endian fields, and pcmWaveHeader strings them
// together, then slips the copied chunks in before the data header. A caller picks a kind with
// firstHeaderKind before the samples and asks finalHeaderKind again once their size is known. That
// works because a reserved header and an RF64 one have the same length, so one can overwrite the
// other in place.
void put(std::vector<unsigned char> &h, const char *fourcc) { h.insert(h.end(), fourcc, fourcc + 4); }
void put32(std::vector<unsigned char> &h, uint32_t v) {
    unsigned char b[4];
    writeLe32(b, v);
    h.insert(h.end(), b, b + 4);
}
void put16(std::vector<unsigned char> &h, uint32_t v) {
    unsigned char b[2];
    writeLe16(b, v);
    h.insert(h.end(), b, b + 2);
}
// Low half first, which makes the eight bytes little-endian as a whole.
void put64(std::vector<unsigned char> &h, uint64_t v) {
    put32(h, static_cast<uint32_t>(v));
    put32(h, static_cast<uint32_t>(v >> 32));
}

// Puts `chunks` before the data chunk's 8-byte header, the last bytes of `h`.
std::vector<unsigned char> withChunks(std::vector<unsigned char> h, const std::vector<unsigned char> &chunks) {
    if (chunks.empty()) return h;
    std::vector<unsigned char> out(h.size() + chunks.size());
    // Everything before the data header: 36 bytes of a plain header, 72 of the other two kinds.
    const std::size_t fixed = h.size() - 8;
    std::memcpy(out.data(), h.data(), fixed);
    std::memcpy(out.data() + fixed, chunks.data(), chunks.size());
    std::memcpy(out.data() + fixed + chunks.size(), h.data() + fixed, 8);
    return out;
}

void putFmt(std::vector<unsigned char> &h, uint16_t channels, uint32_t sampleRate) {
    put(h, "fmt ");
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, channels);
    put32(h, sampleRate);
    // Multiplied in 32 bits, so it relies on byteRateFits holding for these values.
    put32(h, sampleRate * channels * 2u);
    put16(h, channels * 2u);
    put16(h, 16);
}

// 8 + 8 + 8 + 4 bytes. The JUNK body uses the same constant, which keeps both headers equally
// long.
constexpr uint32_t kDs64Body = 28;  // RIFF size, data size, sample count, table length 0

// What is left of `limit` after `used` bytes, 0 when nothing is.
uint64_t roomLeft(uint64_t limit, uint64_t used) { return limit > used ? limit - used : 0; }

}  // namespace

std::vector<unsigned char> pcmWaveHeader(PcmHeaderKind kind, uint16_t channels, uint32_t sampleRate,
                                         std::optional<uint64_t> dataBytes, const std::vector<unsigned char> &chunks) {
    std::vector<unsigned char> h;
    h.reserve(kReservedHeaderBytes);
    // Bytes between the 44 of a plain header's fields: JUNK or ds64, and the chunks.
    const uint64_t extra = (kind == PcmHeaderKind::Plain ? 0 : 8 + kDs64Body) + chunks.size();
    if (kind == PcmHeaderKind::Rf64) {
        const uint64_t data = dataBytes.value_or(0);
        put(h, "RF64");
        put32(h, kUnknownSize);  // the real sizes are in ds64
        put(h, "WAVE");
        put(h, "ds64");
        put32(h, kDs64Body);
        // The file's length less the first 8 bytes: 1000 data bytes without chunks give 1000 + 36
        // + 36 = 1072, for a file of 1080.
        put64(h, data + kPcmHeaderBytes - 8 + extra);
        put64(h, data);
        // Samples per channel: 1000 bytes of stereo are 250. `channels` must not be 0.
        put64(h, data / (2u * channels));
        put32(h, 0);  // no table: every other chunk's size fits its header
        putFmt(h, channels, sampleRate);
        put(h, "data");
        put32(h, kUnknownSize);
        return withChunks(std::move(h), chunks);
    }
    // False for an unknown size as well as for one too large; both size fields then say unknown,
    // never a truncated number.
    const bool fits = dataBytes && *dataBytes <= roomLeft(kPlainWaveDataLimit, extra);
    put(h, "RIFF");
    put32(h, fits ? static_cast<uint32_t>(*dataBytes + 36 + extra) : kUnknownSize);
    put(h, "WAVE");
    if (kind == PcmHeaderKind::Reserved) {
        put(h, "JUNK");
        put32(h, kDs64Body);
        h.insert(h.end(), kDs64Body, 0);
    }
    putFmt(h, channels, sampleRate);
    put(h, "data");
    put32(h, fits ? static_cast<uint32_t>(*dataBytes) : kUnknownSize);
    return withChunks(std::move(h), chunks);
}

PcmHeaderKind firstHeaderKind(std::optional<uint64_t> plannedBytes, bool rewritable, uint64_t limit,
                              uint64_t chunkBytes) {
    // A size exactly at the limit is still plain. Copied chunks lower the limit by their own
    // length.
    if (plannedBytes) return *plannedBytes <= roomLeft(limit, chunkBytes) ? PcmHeaderKind::Plain : PcmHeaderKind::Rf64;
    return rewritable ? PcmHeaderKind::Reserved : PcmHeaderKind::Plain;
}

PcmHeaderKind finalHeaderKind(PcmHeaderKind first, uint64_t writtenBytes, uint64_t limit, uint64_t chunkBytes) {
    // Only a reserved header can change, as a plain one has no room for ds64. The JUNK chunk's 36
    // bytes count against the limit too.
    if (first == PcmHeaderKind::Reserved && writtenBytes > roomLeft(limit, 8 + kDs64Body + chunkBytes))
        return PcmHeaderKind::Rf64;
    return first;
}

}  // namespace adpcmdec_tool
