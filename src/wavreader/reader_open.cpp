// SPDX-License-Identifier: MIT
// Opening a reader: the header, the judgement of the format, the decoder's
// set-up, what the frame count can be known to be, and the chunks after the
// data.
#include <cstring>

#include "adpcmdec_vorn.h"
#include "chunk_list.h"
#include "data_end.h"
#include "engine/compact_build.h"
#include "fact_rule.h"
#include "header_reader.h"
#include "lane_group.h"
#include "le_bytes.h"
#include "reader_memory.h"
#include "reader_state.h"

namespace adpcmdec_wav {
namespace {

// Xbox ADPCM blocks: a 4-byte header and 32 bytes of codes per channel.
constexpr uint32_t kXboxBlockBytes = 36;

// The decoder's own refusals, asked one by one so that each has its reason.
// Out of line, it leaves the open's registers alone (less code on 32-bit
// targets).
[[gnu::noinline]] int32_t judgeFormat(const ADPCM_WavInfo &info, BlockLayout &layout) {
    const uint32_t tag = decoderTagOf(info.formatTag);
    if (tag != kTagMsAdpcm && tag != kTagImaAdpcm) return ADPCM_WAV_ERR_FORMAT;
    if (info.bitsPerSample != 4) return ADPCM_WAV_ERR_BITS;
    if (info.channels != 1 && info.channels != 2) return ADPCM_WAV_ERR_CHANNELS;
    if (info.blockAlign == 0) return ADPCM_WAV_ERR_BLOCK_ALIGN_ZERO;
    if (info.sampleRate == 0) return ADPCM_WAV_ERR_SAMPLE_RATE_ZERO;
    if (info.formatTag == kTagXboxAdpcm && info.blockAlign != kXboxBlockBytes * info.channels)
        return ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN;
    if (!blockLayoutFor(tag, info.channels, info.blockAlign, layout)) return ADPCM_WAV_ERR_BLOCK_ALIGN;
    return ADPCM_WAV_OK;
}

// Whether the extra data's samples per block agree with the block align.
// Xbox ADPCM writers store 64 there, the codes per channel of a block, which
// decodes to 65 frames with the header's sample.
bool declaredFramesAgree(const ADPCM_WavInfo &info, uint32_t framesPerBlock) {
    const uint32_t declared = info.declaredFramesPerBlock;
    return declared == 0 || declared == framesPerBlock ||
           (info.formatTag == kTagXboxAdpcm && declared == framesPerBlock - 1);
}

// Formats whose frames all have blockAlign bytes, so that a host may still
// describe them.
bool hasFixedFrames(uint32_t tag) { return tag == kTagPcm || tag == kTagFloat || tag == kTagALaw || tag == kTagMuLaw; }

// The lane group the reader decodes at once, and whether it is compact: a
// reader smaller than the default one whose stage or window cannot hold the
// least lane group of this stream's blocks decodes what its window holds
// straight to the caller instead (decode_step.cpp). The compact build's
// reader always does.
void planLaneGroups(ADPCM_WavReader &r) {
    if (ADPCMDEC_COMPACT) {  // no lane groups to plan, and none of their code to link
        r.groupBlocks = kLeastGroupChannelBlocks / r.info.channels;
        r.compact = true;
        return;
    }
    const BlockLayout &l = r.layout;
    const adpcmdec_vorn::Format format =
        adpcmdec_vorn::framingOf(decoderTagOf(r.info.formatTag), r.info.channels)->format;
    const uint64_t window = r.input.capacity();
    const uint64_t blocks =
        laneGroupBlocks(format, l.framesPerBlock, r.info.channels, l.blockAlign, r.stageSamples, window);
    r.groupBlocks = static_cast<uint32_t>(blocks);
    const bool smaller = r.stageSamples < kDefaultStageSamples || !r.input.holds(kDefaultWindow);
    r.compact = smaller && !groupFits(blocks, l.framesPerBlock, r.info.channels, l.blockAlign, r.stageSamples, window);
}

int32_t setUpDecoder(ADPCM_WavReader &r) {
    uint32_t outRoom, stateSize;  // both set where the call succeeds
    if (ADPCM_GetDecBufferSize(4096, &outRoom, &stateSize) == 0 || stateSize > kDecoderRoom)
        return ADPCM_WAV_ERR_DECODER;
    const ADPCM_WavInfo &info = r.info;
    // The decoder takes the extra data as 16-bit words in host order (at any
    // alignment), and reads no word that extraSize does not hold whole; the
    // bytes after those kept are 0 (a lone last byte becomes a word of its
    // own, which the decoder never reads).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint8_t *const words = info.extraData;  // the file's words are the host's
#else
    uint16_t words[ADPCM_WAV_EXTRA_KEPT / 2];
    for (uint32_t i = 0; i < ADPCM_WAV_EXTRA_KEPT / 2; ++i) words[i] = readLe16(info.extraData + 2 * i);
#endif
    const uint32_t bytes = info.extraSize < ADPCM_WAV_EXTRA_KEPT ? info.extraSize : ADPCM_WAV_EXTRA_KEPT;
    ADPCM_FormatInfo description;  // every field set below
    description.formatTag = decoderTagOf(info.formatTag);
    description.channels = info.channels;
    description.sampleRate = info.sampleRate;
    description.blockAlign = info.blockAlign;
    description.bitsPerSample = info.bitsPerSample;
    description.extraSize = static_cast<uint16_t>(bytes);
    description.extraData = words;
    return ADPCM_InitDecoder(r.decoder, &description) != nullptr ? ADPCM_WAV_OK : ADPCM_WAV_ERR_DECODER;
}

// Reads a RIFF or RF64 WAVE header up to the first byte of the data chunk
// (walkChunks), setting the container.
int32_t readHeader(ChunkWalk &w) {
    int32_t err;
    const uint8_t *riff = w.in.need(12, ADPCM_WAV_ERR_NOT_WAVE, err);
    if (riff == nullptr) return err;
    w.rf64 = sameId(riff, "RF64") || sameId(riff, "BW64");
    if ((!sameId(riff, "RIFF") && !w.rf64) || !sameId(riff + 8, "WAVE")) return ADPCM_WAV_ERR_NOT_WAVE;
    w.info.container = w.rf64 ? ADPCM_WAV_CONTAINER_RF64 : ADPCM_WAV_CONTAINER_RIFF;
    w.in.consume(12);
    return walkChunks(w);
}

}  // namespace

int32_t openReader(ADPCM_WavReader &r) {
    auto *const cleared = reinterpret_cast<unsigned char *>(&r.framesExact);
    std::memset(cleared, 0, static_cast<size_t>(reinterpret_cast<unsigned char *>(&r.headerFrames) - cleared));
    ADPCM_WavInfo &info = r.info;
    info.frames = info.dataBytes = info.dataBytesClaimed = info.factFrames = kUnknown;
    r.dataEnd = r.endFrame = kUnknown;

    ChunkWalk walk{r.input, ChunkList(r), info, {}};
    const HeaderFacts &facts = walk.facts;
    int32_t err = readHeader(walk);
    if (err != ADPCM_WAV_OK) return err;

    // The data bytes: as claimed, cut to what the input holds when its size
    // is known; to the end of the input when no size is claimed. A size
    // beyond kLargestDataEnd (a 64-bit ds64 field holds whatever a writer
    // left there) is data to the end of whatever input there is.
    const uint64_t room = info.dataOffset < kLargestDataEnd ? kLargestDataEnd - info.dataOffset : 0;
    uint64_t present = facts.claimedBytes;
    // The bytes a seek may reach (in frames below): the claimed ones;
    // without a claim, no more than any input holds (a frame's block offset
    // would wrap).
    r.headerFrames = present < room ? present : room;
    if (isKnown(present) && present > room) present = room;
    const uint64_t inputSize = r.input.totalSize();
    if (isKnown(inputSize)) {
        uint64_t held = inputSize > info.dataOffset ? inputSize - info.dataOffset : 0;
        if (held > room) held = room;
        if (held < present) {
            if (isKnown(present)) info.warnings |= ADPCM_WAV_WARN_CUT_SHORT;
            present = held;
        }
        r.framesExact = true;
    }
    if (isUnknown(facts.claimedBytes)) info.warnings |= ADPCM_WAV_WARN_SIZE_UNKNOWN;
    info.dataBytes = present;
    if (isKnown(present)) r.dataEnd = info.dataOffset + present;

    if (info.extraSize >= 2) info.declaredFramesPerBlock = readLe16(info.extraData);
    if (info.formatTag == kTagMsAdpcm && info.extraSize >= 4) info.coefficientPairs = readLe16(info.extraData + 2);

    if ((err = judgeFormat(info, r.layout)) != ADPCM_WAV_OK) {
        if (err == ADPCM_WAV_ERR_FORMAT && hasFixedFrames(info.formatTag) && info.blockAlign > 0 && isKnown(present))
            info.frames = present / info.blockAlign;
        return err;
    }
    if ((err = setUpDecoder(r)) != ADPCM_WAV_OK) return err;
    const BlockLayout &layout = r.layout;
    info.framesPerBlock = layout.framesPerBlock;
    r.headerFrames = layout.framesInData(r.headerFrames);
    planLaneGroups(r);
    if (!declaredFramesAgree(info, layout.framesPerBlock)) info.warnings |= ADPCM_WAV_WARN_FRAMES_PER_BLOCK;

    // Where reading may still find the data cut short, a fact count is only
    // judged once it gets there (below).
    if (isKnown(present)) countData(r, present, facts.haveFact, r.framesExact || !facts.haveFact);
    if (!r.framesExact && facts.haveFact && isUnknown(r.endFrame)) {
        // Whether the data holds what the header claims shows only when
        // reading gets there: the fact count is judged once reading reaches
        // the block it falls in (or the end), and until then the count above
        // assumes the data is whole.
        r.factPending = true;
        r.factBlock = info.factFrames > 0 ? (info.factFrames - 1) / layout.framesPerBlock : 0;
        // Input that can neither seek nor tell its size settles the count
        // by holding its block and the next header in the window.
        if (!r.input.canSeek() && !r.input.holds(uint64_t{layout.blockAlign} + layout.headerBytes))
            return ADPCM_WAV_ERR_MEMORY;
    }
    if (r.input.canSeek() && isKnown(present) && present == facts.claimedBytes) {
        // The chunks after the data; a walk that fails ends the list there.
        walk.afterData = true;
        walk.inputSize = inputSize;
        if (r.input.moveTo(info.dataOffset + present + (present & 1)) == ADPCM_WAV_OK) walkChunks(walk);
        if ((err = r.input.moveTo(info.dataOffset)) != ADPCM_WAV_OK) return err;
    }
    r.magic = kReaderMagic;
    return ADPCM_WAV_OK;
}

}  // namespace adpcmdec_wav
