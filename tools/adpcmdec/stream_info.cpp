// SPDX-License-Identifier: MIT
#include "stream_info.h"

#include <cstdio>

#include "byte_order.h"
#include "format_names.h"
#include "json_writer.h"

namespace adpcmdec_tool {
namespace {

std::string line(const char *name, const std::string &value) { return std::string(name) + ": " + value + "\n"; }

std::string number(uint64_t v) { return std::to_string(v); }

// Seconds with microsecond precision, for JSON.
std::string seconds(uint64_t frames, uint32_t sampleRate) {
    const uint64_t us = (frames % sampleRate * 1000000 + sampleRate / 2) / sampleRate;
    uint64_t whole = frames / sampleRate;
    uint64_t part = us;
    if (part == 1000000) ++whole, part = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(whole),
                  static_cast<unsigned long long>(part));
    return text;
}

std::string formatText(const WaveFormat &f) {
    std::string format = formatNameAndTag(f.formatTag);
    if (f.fileFormatTag == kFormatExtensible) format += " in WAVE_FORMAT_EXTENSIBLE";
    return format;
}

std::optional<uint16_t> declaredFramesPerBlock(const WaveFormat &f) {
    if (f.extra.size() < 2) return std::nullopt;
    return readLe16(f.extra.data());
}

std::optional<uint16_t> coefficientPairs(const WaveFormat &f) {
    if (f.formatTag != kFormatMsAdpcm || f.extra.size() < 4) return std::nullopt;
    return readLe16(f.extra.data() + 2);
}

void commonJson(JsonObject &o, const std::string &path, const WaveFormat &f) {
    o.add("file", path)
        .add("format", formatName(f.formatTag))
        .add("format_tag", uint64_t{f.formatTag})
        .add("extensible", f.fileFormatTag == kFormatExtensible)
        .add("channels", uint64_t{f.channels})
        .add("sample_rate", uint64_t{f.sampleRate})
        .add("block_align", uint64_t{f.blockAlign})
        .add("bits_per_sample", uint64_t{f.bitsPerSample});
}

void optionalNumber(JsonObject &o, const char *key, std::optional<uint64_t> v) {
    if (v) o.add(key, *v);
    else o.addNull(key);
}

void durationJson(JsonObject &o, const WaveFormat &f, const StreamFacts &facts) {
    optionalNumber(o, "frames", facts.totalFrames);
    if (facts.totalFrames) o.addNumberText("duration_seconds", seconds(*facts.totalFrames, f.sampleRate));
    else o.addNull("duration_seconds");
}

std::string durationText(const WaveFormat &f, const StreamFacts &facts) {
    if (!facts.totalFrames) return "unknown";
    return formatDuration(*facts.totalFrames, f.sampleRate) + " (" + number(*facts.totalFrames) +
           " samples per channel)";
}

}  // namespace

std::string formatDuration(uint64_t frames, uint32_t sampleRate) {
    const uint64_t ms = frames / sampleRate * 1000 + (frames % sampleRate * 1000 + sampleRate / 2) / sampleRate;
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string describeStream(const std::string &path, const WaveStream &stream, const BlockLayout &layout,
                           const StreamFacts &facts) {
    const WaveFormat &f = stream.format;
    std::string text = line("file", path);
    text += line("format", formatText(f));
    text += line("channels", number(f.channels));
    text += line("sample rate", number(f.sampleRate) + " Hz");
    text += line("block align", number(f.blockAlign) + " bytes");

    std::string perBlock = number(layout.framesPerBlock());
    const std::optional<uint16_t> declared = declaredFramesPerBlock(f);
    if (declared && *declared != layout.framesPerBlock()) perBlock += " (the header declares " + number(*declared) + ")";
    text += line("samples per block", perBlock);
    if (f.formatTag == kFormatMsAdpcm) {
        const std::optional<uint16_t> pairs = coefficientPairs(f);
        text += line("coefficient pairs", pairs ? number(*pairs) : "none given");
    } else {
        text += line("coefficient pairs", "none");
    }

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
    text += line("duration", durationText(f, facts));
    return text;
}

std::string describeStreamJson(const std::string &path, const WaveStream &stream, const BlockLayout &layout,
                               const StreamFacts &facts) {
    const WaveFormat &f = stream.format;
    JsonObject o;
    commonJson(o, path, f);
    o.add("samples_per_block", layout.framesPerBlock());
    const std::optional<uint16_t> declared = declaredFramesPerBlock(f);
    optionalNumber(o, "samples_per_block_declared", declared ? std::optional<uint64_t>(*declared) : std::nullopt);
    const std::optional<uint16_t> pairs = coefficientPairs(f);
    optionalNumber(o, "coefficient_pairs", pairs ? std::optional<uint64_t>(*pairs) : std::nullopt);
    if (facts.dataBytes) {
        o.add("blocks", *facts.dataBytes / f.blockAlign).add("partial_block_bytes", *facts.dataBytes % f.blockAlign);
    } else {
        o.addNull("blocks").addNull("partial_block_bytes");
    }
    optionalNumber(o, "data_bytes", facts.dataBytes);
    optionalNumber(o, "data_bytes_claimed", facts.claimedBytes);
    optionalNumber(o, "fact_samples", stream.factSamples ? std::optional<uint64_t>(*stream.factSamples) : std::nullopt);
    durationJson(o, f, facts);
    o.add("decodable", true);
    return o.text() + "\n";
}

bool isFramedFormat(const WaveFormat &f) {
    const bool framed = f.formatTag == 0x0001 || f.formatTag == 0x0003 || f.formatTag == 0x0006 || f.formatTag == 0x0007;
    return framed && f.channels > 0 && f.sampleRate > 0 && f.blockAlign > 0;
}

std::string describeFramedStream(const std::string &path, const WaveStream &stream, const StreamFacts &facts) {
    const WaveFormat &f = stream.format;
    std::string text = line("file", path);
    text += line("format", formatText(f));
    text += line("channels", number(f.channels));
    text += line("sample rate", number(f.sampleRate) + " Hz");
    text += line("bits per sample", number(f.bitsPerSample));
    text += line("block align", number(f.blockAlign) + " bytes");
    if (facts.dataBytes) {
        std::string bytes = number(*facts.dataBytes);
        if (facts.claimedBytes && *facts.claimedBytes > *facts.dataBytes)
            bytes += " (the data chunk claims " + number(*facts.claimedBytes) + ")";
        text += line("data bytes", bytes);
    } else {
        text += line("data bytes", "unknown (the data runs to the end of the stream)");
    }
    text += line("duration", durationText(f, facts));
    text += line("decodable", "no (adpcmdec decodes Microsoft ADPCM and IMA ADPCM)");
    return text;
}

std::string describeFramedStreamJson(const std::string &path, const WaveStream &stream, const StreamFacts &facts) {
    const WaveFormat &f = stream.format;
    JsonObject o;
    commonJson(o, path, f);
    optionalNumber(o, "data_bytes", facts.dataBytes);
    optionalNumber(o, "data_bytes_claimed", facts.claimedBytes);
    durationJson(o, f, facts);
    o.add("decodable", false);
    return o.text() + "\n";
}

}  // namespace adpcmdec_tool
