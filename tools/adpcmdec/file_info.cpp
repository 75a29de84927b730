// SPDX-License-Identifier: MIT
#include "file_info.h"

#include "stream_info.h"
#include "stream_source.h"

namespace adpcmdec_tool {

// Opens the input as a StreamSource, gathers sizes, frame count and chunks into a StreamFacts, and
// passes these with the stream info to a describer. A decodable stream gets the full description,
// a framed format that cannot be decoded its own one, and anything else is refused with the
// source's reason. The text is complete before it is printed, so a refused input leaves nothing on
// standard output.
int describeFile(const std::string &path, bool json, Reporter &rep) {
    StreamSource src;
    std::string error;
    if (const int status = openStreamSource(path, src, error); status != kExitOk)
        return rep.error(src.name, error, status);
    StreamFacts facts;
    facts.dataBytes = src.presentBytes();
    facts.claimedBytes = src.claimedBytes();
    facts.totalFrames = src.totalFrames();
    // With neither a byte count nor a frame total, there is nothing for this flag to qualify.
    facts.claimed = src.countsClaimed() && (facts.dataBytes || facts.totalFrames);
    if (src.reader != nullptr) {
        for (uint32_t i = 0; i < ADPCM_WavChunkCount(src.reader); ++i) {
            ADPCM_WavChunk chunk{};
            if (ADPCM_WavChunkAt(src.reader, i, &chunk) == ADPCM_WAV_OK) facts.chunks.push_back(chunk);
        }
        facts.chunksLeftOut = (src.info.warnings & ADPCM_WAV_WARN_CHUNKS_LEFT_OUT) != 0;
        // The reader walks the chunks after the data only where it can seek.
        facts.chunksAfterDataUnseen = !src.regular && src.claimedBytes().has_value();
    }
    std::string text;
    if (src.decodable) {
        text = json ? describeStreamJson(src.name, src.info, facts) : describeStream(src.name, src.info, facts);
    } else if (isFramedFormat(src.info)) {
        text = json ? describeFramedStreamJson(src.name, src.info, facts)
                    : describeFramedStream(src.name, src.info, facts);
    } else {
        return rep.error(src.name, src.whyNot, kExitBadInput);
    }
    return rep.toStdout(text) ? kExitOk : kExitIo;
}

}  // namespace adpcmdec_tool
