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
    StreamFacts facts{src.presentBytes, src.claimedBytes, std::nullopt};
    std::string text;
    if (src.decodable) {
        facts.totalFrames = src.totalFrames();
        text = json ? describeStreamJson(src.name, src.wave, src.layout, facts)
                    : describeStream(src.name, src.wave, src.layout, facts);
    } else if (isFramedFormat(src.wave.format)) {
        if (src.presentBytes) facts.totalFrames = *src.presentBytes / src.wave.format.blockAlign;
        text = json ? describeFramedStreamJson(src.name, src.wave, facts) : describeFramedStream(src.name, src.wave, facts);
    } else {
        return rep.error(src.name, src.whyNot, kExitBadInput);
    }
    return rep.toStdout(text) ? kExitOk : kExitIo;
}

}  // namespace adpcmdec_tool
