// SPDX-License-Identifier: MIT
#include "stream_info.h"

#include <cstdio>

#include "copied_chunks.h"
#include "format_names.h"
#include "json_writer.h"
#include "reporter.h"

namespace adpcmdec_tool {
namespace {

// Builds the text and JSON reports for ADPCM streams and for streams of fixed-size frames. Small
// helpers first turn the reader's marker values and too-short extra data into empty optionals,
// which the text words as unknown or none and the JSON writes as null. The ADPCM reports divide by
// blockAlign once the data size is known, and durations divide by sampleRate, so neither may be 0
// there. For the fixed-size formats, isFramedFormat is the test that makes sure of it.
std::string line(const char *name, const std::string &value) { return std::string(name) + ": " + value + "\n"; }

std::string number(uint64_t v) { return std::to_string(v); }

// Seconds with microsecond precision, for JSON.
std::string seconds(uint64_t frames, uint32_t sampleRate) {
    // Only the remainder is scaled, so the product cannot overflow, and half the rate is added to
    // round to nearest. 72000 frames at 48000 Hz leave 24000, which gives 500000 and the text
    // 1.500000.
    const uint64_t us = (frames % sampleRate * 1000000 + sampleRate / 2) / sampleRate;
    uint64_t whole = frames / sampleRate;
    uint64_t part = us;
    // Rounding can fill a whole second at very high rates: 1999999 frames at 2000000 Hz give a
    // part of 1000000. Without the carry that would print as 0.1000000 instead of 1.000000.
    if (part == 1000000) ++whole, part = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(whole),
                  static_cast<unsigned long long>(part));
    return text;
}

constexpr uint16_t kFormatExtensible = 0xFFFE;

std::string formatText(const ADPCM_WavInfo &f) {
    std::string format = formatNameAndTag(static_cast<uint16_t>(f.formatTag));
    if (f.fileFormatTag == kFormatExtensible) format += " in WAVE_FORMAT_EXTENSIBLE";
    return format;
}

// The samples per block that the extra data declares (ffmpeg's
// WAVE_FORMAT_EXTENSIBLE layout already unwrapped by the reader).
std::optional<uint32_t> declaredFramesPerBlock(const ADPCM_WavInfo &f) {
    // The count takes the first two bytes of the extra data, so with fewer there is none to
    // report.
    if (f.extraSize < 2) return std::nullopt;
    return f.declaredFramesPerBlock;
}

std::optional<uint32_t> coefficientPairs(const ADPCM_WavInfo &f) {
    // In Microsoft ADPCM the pair count follows the two-byte samples count, hence four bytes.
    // Other formats have no such field.
    if (f.formatTag != kFormatMsAdpcm || f.extraSize < 4) return std::nullopt;
    return f.coefficientPairs;
}

std::optional<uint64_t> factCount(const ADPCM_WavInfo &f) {
    // The largest value marks a missing fact count, so a count of 0 still shows as 0.
    if (f.factFrames == UINT64_MAX) return std::nullopt;
    return f.factFrames;
}

bool factIgnored(const ADPCM_WavInfo &f) { return (f.warnings & ADPCM_WAV_WARN_FACT_IGNORED) != 0; }

void commonJson(JsonObject &o, const std::string &path, const ADPCM_WavInfo &f) {
    // The path goes in as given; escapeControls is applied only in the text reports.
    o.add("file", path)
        .add("format", formatName(static_cast<uint16_t>(f.formatTag)))
        .add("format_tag", uint64_t{f.formatTag})
        .add("extensible", f.fileFormatTag == kFormatExtensible)
        .add("container", std::string(f.container == ADPCM_WAV_CONTAINER_RF64 ? "RF64" : "RIFF"))
        .add("channels", uint64_t{f.channels})
        .add("sample_rate", uint64_t{f.sampleRate})
        .add("block_align", uint64_t{f.blockAlign})
        .add("bits_per_sample", uint64_t{f.bitsPerSample});
}

void optionalNumber(JsonObject &o, const char *key, std::optional<uint64_t> v) {
    // An unknown value still gets its key, with null, so the set of keys does not depend on what
    // is known.
    if (v)
        o.add(key, *v);
    else
        o.addNull(key);
}

void durationJson(JsonObject &o, const ADPCM_WavInfo &f, const StreamFacts &facts) {
    optionalNumber(o, "frames", facts.totalFrames);
    // The seconds are handed over as finished text, which keeps the six decimals that seconds
    // worked out in whole numbers.
    if (facts.totalFrames)
        o.addNumberText("duration_seconds", seconds(*facts.totalFrames, f.sampleRate));
    else
        o.addNull("duration_seconds");
    o.add("counts_claimed", facts.claimed);
}

std::string durationText(const ADPCM_WavInfo &f, const StreamFacts &facts) {
    if (!facts.totalFrames) return "unknown";
    return formatDuration(*facts.totalFrames, f.sampleRate) + " (" + number(*facts.totalFrames) +
           " samples per channel" + (facts.claimed ? ", claimed" : "") + ")";
}

// "16000" of data bytes, with what the header claims beyond it.
std::string dataBytesText(const StreamFacts &facts) {
    // Callers must have checked that dataBytes is set.
    std::string bytes = number(*facts.dataBytes);
    // Here the number is itself the header's claim, so there is nothing to compare it with.
    if (facts.claimed) return bytes + " (claimed)";
    // With 16000 bytes present and 20000 claimed, the text becomes "16000 (the data chunk claims
    // 20000)". A claim that is equal or smaller adds nothing.
    if (facts.claimedBytes && *facts.claimedBytes > *facts.dataBytes)
        bytes += " (the data chunk claims " + number(*facts.claimedBytes) + ")";
    return bytes;
}

// "\"LIST\" (56 bytes at 52), \"cue \" (52 bytes at 116)", or "none".
std::string chunksText(const StreamFacts &facts) {
    std::string text;
    for (const ADPCM_WavChunk &c : facts.chunks) {
        if (!text.empty()) text += ", ";
        text += '"';
        text += chunkIdText(c.id);
        text += "\" (" + number(c.size) + " bytes at " + number(c.offset) + ")";
    }
    // Set before the notes below, so a pipe without listed chunks reads "none (after the data:
    // ...)".
    if (text.empty()) text = "none";
    if (facts.chunksLeftOut) text += ", and more not listed";
    if (facts.chunksAfterDataUnseen) text += " (after the data: not seen on input that cannot seek)";
    return text;
}

void chunksJson(JsonObject &o, const StreamFacts &facts) {
    std::vector<JsonObject> chunks;
    for (const ADPCM_WavChunk &c : facts.chunks) {
        JsonObject chunk;
        // The length of 4 takes the id whole, without needing a terminating zero, and keeps a
        // trailing space as in "cue ".
        chunk.add("id", std::string(c.id, 4)).add("offset", c.offset).add("size", c.size);
        chunks.push_back(chunk);
    }
    o.addArray("chunks", chunks).add("chunks_left_out", facts.chunksLeftOut);
}

}  // namespace

std::string formatDuration(uint64_t frames, uint32_t sampleRate) {
    // Whole seconds and the remainder are scaled apart, which keeps long streams from overflowing
    // as frames * 1000 would. Adding both before the split also carries the rounding: 44099 frames
    // at 44100 Hz round to 1000 ms and print as 1.000 s.
    const uint64_t ms = frames / sampleRate * 1000 + (frames % sampleRate * 1000 + sampleRate / 2) / sampleRate;
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string describeStream(const std::string &path, const ADPCM_WavInfo &f, const StreamFacts &facts) {
    // Escaping keeps a line break in a file name from looking like another "name: value" line.
    std::string text = line("file", escapeControls(path));
    text += line("format", formatText(f));
    if (f.container == ADPCM_WAV_CONTAINER_RF64) text += line("container", "RF64");
    text += line("channels", number(f.channels));
    text += line("sample rate", number(f.sampleRate) + " Hz");
    text += line("block align", number(f.blockAlign) + " bytes");

    std::string perBlock = number(f.framesPerBlock);
    const std::optional<uint32_t> declared = declaredFramesPerBlock(f);
    // The declared count is mentioned only where it differs from framesPerBlock, the one used for
    // the report.
    if (declared && *declared != f.framesPerBlock) perBlock += " (the header declares " + number(*declared) + ")";
    text += line("samples per block", perBlock);
    // For Microsoft ADPCM a missing pair count is worth telling ("none given"); for the other
    // format there are simply no pairs.
    if (f.formatTag == kFormatMsAdpcm) {
        const std::optional<uint32_t> pairs = coefficientPairs(f);
        text += line("coefficient pairs", pairs ? number(*pairs) : "none given");
    } else {
        text += line("coefficient pairs", "none");
    }

    if (facts.dataBytes) {
        // 1000 data bytes at a block align of 256 give 3 blocks and a partial block of 232 bytes.
        const uint64_t whole = *facts.dataBytes / f.blockAlign;
        const uint64_t rest = *facts.dataBytes % f.blockAlign;
        std::string blocks = number(whole);
        if (rest != 0) blocks += " and a partial block of " + number(rest) + " bytes";
        if (facts.claimed) blocks += " (claimed)";
        text += line("blocks", blocks);
        text += line("data bytes", dataBytesText(facts));
    } else {
        text += line("blocks", "unknown (the data runs to the end of the stream)");
    }
    std::string fact = factCount(f) ? number(*factCount(f)) : "none";
    // An ignored count is still shown, so the user can compare it with the duration below.
    if (factIgnored(f)) fact += " (ignored: it does not fall inside the last block)";
    text += line("fact sample count", fact);
    text += line("duration", durationText(f, facts));
    text += line("chunks", chunksText(facts));
    return text;
}

std::string describeStreamJson(const std::string &path, const ADPCM_WavInfo &f, const StreamFacts &facts) {
    JsonObject o;
    commonJson(o, path, f);
    o.add("samples_per_block", uint64_t{f.framesPerBlock});
    const std::optional<uint32_t> declared = declaredFramesPerBlock(f);
    // Given even when it equals samples_per_block, unlike in the text report, which leaves an
    // equal count out.
    optionalNumber(o, "samples_per_block_declared", declared ? std::optional<uint64_t>(*declared) : std::nullopt);
    const std::optional<uint32_t> pairs = coefficientPairs(f);
    optionalNumber(o, "coefficient_pairs", pairs ? std::optional<uint64_t>(*pairs) : std::nullopt);
    if (facts.dataBytes) {
        // The two values split the data size: blocks times block_align plus partial_block_bytes
        // gives data_bytes.
        o.add("blocks", *facts.dataBytes / f.blockAlign).add("partial_block_bytes", *facts.dataBytes % f.blockAlign);
    } else {
        o.addNull("blocks").addNull("partial_block_bytes");
    }
    optionalNumber(o, "data_bytes", facts.dataBytes);
    optionalNumber(o, "data_bytes_claimed", facts.claimedBytes);
    optionalNumber(o, "fact_samples", factCount(f));
    o.add("fact_ignored", factIgnored(f));
    durationJson(o, f, facts);
    // Fixed, not tested here: the caller chooses this report for streams that can be decoded and
    // describeFramedStreamJson for the framed ones.
    o.add("decodable", true);
    chunksJson(o, facts);
    return o.text() + "\n";
}

bool isFramedFormat(const ADPCM_WavInfo &f) {
    // In order: PCM, IEEE float, A-law and mu-law.
    const bool framed =
        f.formatTag == 0x0001 || f.formatTag == 0x0003 || f.formatTag == 0x0006 || f.formatTag == 0x0007;
    // A sample rate of 0 has to be refused here, as the duration in both framed reports divides by
    // it.
    return framed && f.channels > 0 && f.sampleRate > 0 && f.blockAlign > 0;
}

std::string describeFramedStream(const std::string &path, const ADPCM_WavInfo &f, const StreamFacts &facts) {
    std::string text = line("file", escapeControls(path));
    text += line("format", formatText(f));
    text += line("channels", number(f.channels));
    text += line("sample rate", number(f.sampleRate) + " Hz");
    text += line("bits per sample", number(f.bitsPerSample));
    text += line("block align", number(f.blockAlign) + " bytes");
    if (facts.dataBytes) {
        text += line("data bytes", dataBytesText(facts));
    } else {
        text += line("data bytes", "unknown (the data runs to the end of the stream)");
    }
    text += line("duration", durationText(f, facts));
    // The format is described but cannot be decoded, so the report itself says what adpcmdec does
    // take.
    text += line("decodable", "no (adpcmdec decodes Microsoft ADPCM and IMA ADPCM)");
    return text;
}

std::string describeFramedStreamJson(const std::string &path, const ADPCM_WavInfo &f, const StreamFacts &facts) {
    JsonObject o;
    // Shares its first keys with the ADPCM report but has no block, fact or chunk keys, so a
    // script should look at "decodable" before reading those.
    commonJson(o, path, f);
    optionalNumber(o, "data_bytes", facts.dataBytes);
    optionalNumber(o, "data_bytes_claimed", facts.claimedBytes);
    durationJson(o, f, facts);
    o.add("decodable", false);
    return o.text() + "\n";
}

}  // namespace adpcmdec_tool
