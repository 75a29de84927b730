// SPDX-License-Identifier: MIT
#include "stream_info.h"

#include <cstdio>

#include "byte_order.h"
#include "format_names.h"

namespace adpcmdec_tool {
namespace {

std::string line(const char *name, const std::string &value) { return std::string(name) + ": " + value + "\n"; }

std::string number(uint64_t v) { return std::to_string(v); }

}  // namespace

std::string formatDuration(uint64_t frames, uint32_t sampleRate) {
    const uint64_t ms = (frames * 1000 + sampleRate / 2) / sampleRate;
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string describeStream(const std::string &path, const WaveStream &stream, const BlockLayout &layout,
                           const StreamFacts &facts) {
    const WaveFormat &f = stream.format;
    std::string text = line("file", path);
    std::string format = formatNameAndTag(f.formatTag);
    if (f.fileFormatTag == kFormatExtensible) format += " in WAVE_FORMAT_EXTENSIBLE";
    text += line("format", format);
    text += line("channels", number(f.channels));
    text += line("sample rate", number(f.sampleRate) + " Hz");
    text += line("block align", number(f.blockAlign) + " bytes");

    std::string perBlock = number(layout.framesPerBlock());
    if (f.extra.size() >= 2) {
        const uint16_t declared = readLe16(f.extra.data());
        if (declared != layout.framesPerBlock()) perBlock += " (the header declares " + number(declared) + ")";
    }
    text += line("samples per block", perBlock);
    if (f.formatTag == kFormatMsAdpcm)
        text += line("coefficient pairs", f.extra.size() >= 4 ? number(readLe16(f.extra.data() + 2)) : "none given");
    else
        text += line("coefficient pairs", "none");

    if (facts.dataBytes) {
        const uint64_t whole = *facts.dataBytes / f.blockAlign;
        const uint64_t rest = *facts.dataBytes % f.blockAlign;
        std::string blocks = number(whole);
        if (rest != 0) blocks += " and a partial block of " + number(rest) + " bytes";
        text += line("blocks", blocks);
        std::string bytes = number(*facts.dataBytes);
        if (facts.claimedBytes && *facts.claimedBytes > *facts.dataBytes)
            bytes += " (the data chunk claims " + number(*facts.claimedBytes) + ")";
        text += line("data bytes", bytes);
    } else {
        text += line("blocks", "unknown (the data runs to the end of the stream)");
    }
    text += line("fact sample count", stream.factSamples ? number(*stream.factSamples) : "none");
    if (facts.totalFrames)
        text += line("duration", formatDuration(*facts.totalFrames, f.sampleRate) + " (" + number(*facts.totalFrames) +
                                     " samples per channel)");
    else
        text += line("duration", "unknown");
    return text;
}

}  // namespace adpcmdec_tool
