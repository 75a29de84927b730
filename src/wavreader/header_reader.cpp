// SPDX-License-Identifier: MIT
#include "header_reader.h"

#include <cstring>

#include "block_layout.h"
#include "le_bytes.h"

namespace adpcmdec_wav {
namespace {

// Bytes of a fmt chunk that are looked at: the 18 fixed ones, the 22 of
// WAVE_FORMAT_EXTENSIBLE and the extra data the decoder can use after them.
constexpr uint32_t kFmtBytesRead = 18 + 22 + ADPCM_WAV_EXTRA_KEPT + 8;
constexpr uint32_t kExtensibleBytes = 22;  // union word, channel mask, sub-format GUID

// A WAVE_FORMAT_EXTENSIBLE sub-format GUID is the format tag followed by
// this fixed tail (the KSDATAFORMAT_SUBTYPE base).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The extra data as the decoder sees it: `leadBytes` of `lead` (the union
// word of one WAVE_FORMAT_EXTENSIBLE layout, below), then what was kept of
// `found` bytes; the rest of info.extraData is 0.
void keepExtra(ADPCM_WavInfo &info, const uint8_t *lead, uint32_t leadBytes, const uint8_t *bytes, uint32_t kept,
               uint32_t found) {
    info.extraSize = leadBytes + found;
    // One pass over the kept bytes costs less code than three calls.
    for (uint32_t i = 0; i < ADPCM_WAV_EXTRA_KEPT; ++i) {
        const uint32_t j = i - leadBytes;  // wraps round below leadBytes
        info.extraData[i] = j < kept ? bytes[j] : 0;
    }
    for (uint32_t i = 0; i < leadBytes; ++i) info.extraData[i] = lead[i];
}

// Which of the two WAVE_FORMAT_EXTENSIBLE layouts a file uses. Both put the
// union word first and the sub-format GUID after the channel mask; they
// differ in what the union word and the bytes after the GUID are:
//  - samples per block in the union word, and for Microsoft ADPCM the
//    coefficient count and pairs after the GUID;
//  - ffmpeg's: the valid bits (4) in the union word, and the whole extra data
//    of a plain fmt chunk (samples per block, for Microsoft ADPCM the count
//    and pairs) after the GUID.
// ffmpeg's is taken when the bytes after the GUID hold the format's leading
// words (for Microsoft ADPCM, all the pairs they count) and the union word
// is not the samples per block the block align gives while the bytes after
// the GUID start with it, or the union word equals the bits per sample.
bool isFfmpegLayout(const ADPCM_WavInfo &info, uint16_t unionWord, const uint8_t *after, uint32_t afterKept,
                    uint32_t afterFound) {
    const bool ms = info.formatTag == kTagMsAdpcm;
    const uint32_t leading = ms ? 4 : 2;
    if (afterKept < leading) return false;  // afterKept <= afterFound
    if (ms && afterFound < 4u + 4u * readLe16(after + 2)) return false;
    BlockLayout layout;  // read only where blockLayoutFor sets it
    const uint32_t expected = blockLayoutFor(decoderTagOf(info.formatTag), info.channels, info.blockAlign, layout)
                                  ? layout.framesPerBlock
                                  : 0;
    if (expected != 0 && unionWord == expected) return false;
    return (expected != 0 && readLe16(after) == expected) || unionWord == info.bitsPerSample;
}

int32_t parseFormat(const uint8_t *body, uint32_t kept, uint32_t size, ADPCM_WavInfo &info) {
    if (size < 16) return ADPCM_WAV_ERR_FMT_SHORT;
    info.fileFormatTag = readLe16(body);
    info.formatTag = info.fileFormatTag;
    info.channels = readLe16(body + 2);
    info.sampleRate = readLe32(body + 4);
    info.blockAlign = readLe16(body + 12);
    info.bitsPerSample = readLe16(body + 14);
    uint32_t cbSize = 0;
    if (size >= 18) {
        cbSize = readLe16(body + 16);
        if (cbSize > size - 18) cbSize = size - 18;
    }
    const uint8_t *extra = body + 18;
    // What the decoder gets: for a plain fmt chunk its extra data; for
    // WAVE_FORMAT_EXTENSIBLE, in ffmpeg's layout, what follows the GUID, and
    // in the other one the union word as samples per block, then what
    // follows the GUID.
    const uint8_t *keep = extra;
    uint32_t extraKept = kept > 18 ? (kept - 18 < cbSize ? kept - 18 : cbSize) : 0;
    uint32_t found = cbSize, lead = 0;
    if (info.fileFormatTag == kTagExtensible) {
        if (cbSize < kExtensibleBytes) return ADPCM_WAV_ERR_EXTENSIBLE_SHORT;
        const uint8_t *guid = extra + 6;
        if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0) return ADPCM_WAV_ERR_EXTENSIBLE_GUID;
        info.formatTag = readLe16(guid);
        info.channelMask = readLe32(extra + 2);
        keep = extra + kExtensibleBytes;
        extraKept -= kExtensibleBytes;
        found -= kExtensibleBytes;
        lead = isFfmpegLayout(info, readLe16(extra), keep, extraKept, found) ? 0 : 2;
    }
    keepExtra(info, extra, lead, keep, extraKept, found);
    return ADPCM_WAV_OK;
}

// A chunk id compared as one word (le_bytes.h), in the order of ChunkKind.
constexpr char kReadIds[] = "datafmt factds64";
enum ChunkKind : unsigned { kData, kFmt, kFact, kDs64, kOther };

ChunkKind kindOf(const uint8_t *id) {
    uint32_t have, known;
    std::memcpy(&have, id, 4);
    unsigned k = 0;
    for (; k < kOther; ++k) {
        std::memcpy(&known, kReadIds + 4 * k, 4);
        if (have == known) break;
    }
    return static_cast<ChunkKind>(k);
}

// A RIFF chunk id is four printable ASCII characters; anything else after
// the data is a writer's padding or junk, not a chunk.
bool looksLikeId(const uint8_t *id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// The data chunk, its body at `body` and its header's size field `size`:
// what its size and the fact count say.
int32_t takeData(const ChunkWalk &s, uint32_t size, uint64_t body, ADPCM_WavInfo &info, HeaderFacts &facts) {
    if (!s.haveFormat) return ADPCM_WAV_ERR_FMT_AFTER_DATA;
    info.dataOffset = body;
    uint64_t claimed = size;
    if (s.rf64 && size == 0xFFFFFFFFu) {
        if (!s.haveDs64) return ADPCM_WAV_ERR_DS64;
        claimed = s.ds64Data;
    }
    // Streaming writers leave the size at 0 or 0xFFFFFFFF (RF64: 0 in ds64).
    if (claimed == 0 || claimed == 0xFFFFFFFFu || isUnknown(claimed)) claimed = kUnknown;
    info.dataBytesClaimed = facts.claimedBytes = claimed;
    if (s.haveFactChunk) {
        uint64_t fact = s.factValue;
        if (s.rf64 && fact == 0xFFFFFFFFu && s.haveDs64) fact = s.ds64Samples;
        info.factFrames = fact;
        // A zero count in a stream of unknown length is a streaming
        // writer's placeholder, not a count.
        facts.haveFact = fact != 0 || isKnown(claimed);
    }
    return ADPCM_WAV_OK;
}

}  // namespace

int32_t walkChunks(ChunkWalk &w) {
    ByteInput &in = w.in;

    for (;;) {
        // After the data, the end of the input ends the list.
        static_assert(ADPCM_WAV_ERR_NO_DATA == ADPCM_WAV_ERR_NO_FMT + 2);
        int32_t err = w.afterData ? ADPCM_WAV_OK : ADPCM_WAV_ERR_NO_FMT + 2 * w.haveFormat;
        const uint8_t *at = in.need(8, err, err);
        if (at == nullptr) return err;
        // `at` stays valid until the next read: the list takes the header
        // before the body is read.
        const uint32_t size = readLe32(at + 4);
        if (w.afterData && !looksLikeId(at)) return ADPCM_WAV_OK;
        const ChunkKind kind = kindOf(at);
        in.consume(8);
        const uint64_t body = in.position();

        if (!w.afterData && kind == kData) return takeData(w, size, body, w.info, w.facts);
        if (w.rf64 && size == 0xFFFFFFFFu) return w.afterData ? ADPCM_WAV_OK : ADPCM_WAV_ERR_CHUNK_SIZE;
        if (kind == kOther) {
            w.chunks.note(at, body, w.inputSize);
        } else if (w.afterData) {
        } else if (kind == kFmt && !w.haveFormat) {
            const uint32_t want = size < kFmtBytesRead ? size : kFmtBytesRead;
            if ((at = in.need(want, ADPCM_WAV_ERR_FMT_CUT, err)) == nullptr) return err;
            if ((err = parseFormat(at, want, size, w.info)) != ADPCM_WAV_OK) return err;
            w.haveFormat = true;
        } else if (kind == kFact && size >= 4 && !w.haveFactChunk) {
            if ((at = in.need(4, ADPCM_WAV_ERR_FACT_CUT, err)) == nullptr) return err;
            w.factValue = readLe32(at);
            w.haveFactChunk = true;
        } else if (kind == kDs64 && w.rf64 && !w.haveDs64) {
            // RIFF size, data size, sample count (64 bits each), then a table
            // of other chunks' sizes.
            if (size < 24) return ADPCM_WAV_ERR_DS64;
            if ((at = in.need(24, ADPCM_WAV_ERR_DS64, err)) == nullptr) return err;
            w.ds64Data = readLe64(at + 8);
            w.ds64Samples = readLe64(at + 16);
            w.haveDs64 = true;
        }
        // The chunk is padded to an even length.
        if ((err = in.moveTo(body + size + (size & 1))) != ADPCM_WAV_OK) return err;
    }
}

}  // namespace adpcmdec_wav
