// SPDX-License-Identifier: MIT
#include "file_info.h"

#include "stream_info.h"
#include "stream_source.h"

namespace adpcmdec_tool {

int describeFile(const std::string &path, bool json, Reporter &rep) {
    StreamSource src;
    std::string error;
    if (const int status = openStreamSource(path, src, error); status != kExitOk)
        return rep.error(src.name, error, status);
    StreamFacts facts{src.presentBytes(), src.claimedBytes(), src.totalFrames(), src.countsClaimed()};
    facts.claimed = facts.claimed && (facts.dataBytes || facts.totalFrames);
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
