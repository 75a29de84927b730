// SPDX-License-Identifier: MIT
#include "file_decoder.h"

#include <cstdio>
#include <vector>

#include "decode_driver.h"
#include "format_names.h"
#include "output_file.h"
#include "stream_info.h"
#include "stream_source.h"

namespace adpcmdec_tool {
namespace {

// Lets decodeStream write to an OutputFile. PcmSink::write returns only a bool, so the error text
// is kept here until decodeFile asks for it after a WriteFailed result.
class OutputSink : public PcmSink {
public:
    explicit OutputSink(OutputFile &out) : out_(out) {}
    bool write(const int16_t *samples, std::size_t count) override {
        // `count` is samples over all channels, not frames, so the sample size alone turns it into
        // bytes.
        return out_.write(samples, count * sizeof *samples, error_);
    }
    const std::string &error() const { return error_; }

private:
    OutputFile &out_;
    std::string error_;
};

// Standard output is tested first, so its kind is not looked at.
const char *destinationText(const OutputFile &out) {
    if (out.isStandardOutput()) return "standard output";
    switch (out.kind()) {
        case DestinationKind::Missing:
            return "a new file";
        case DestinationKind::Regular:
            return "a new file that replaces the old one when done";
        case DestinationKind::Stream:
            return "a device, FIFO or socket, written directly";
        case DestinationKind::Directory:
            break;
    }
    return "?";
}

const char *headerText(PcmHeaderKind kind) {
    switch (kind) {
        case PcmHeaderKind::Plain:
            return "WAVE";
        case PcmHeaderKind::Reserved:
            return "WAVE with room for an RF64 header";
        case PcmHeaderKind::Rf64:
            return "RF64";
    }
    return "?";
}

// "\"LIST\", \"cue \"", or "none".
std::string idList(const std::vector<std::string> &ids) {
    std::string text;
    // The opening quote depends on whether `text` is still empty, so the comma comes only between
    // ids.
    for (const std::string &id : ids) text += (text.empty() ? "\"" : ", \"") + id + "\"";
    return text.empty() ? "none" : text;
}

}  // namespace

// Input, range, chunks and byte rate are settled before the output is opened, so errors up to
// there return at once with nothing to clean up. After that, failures go through `fail`. The
// header goes out first, then the samples, then a corrected header if the first proved wrong, and
// commit comes last.
int decodeFile(const std::string &inPath, const std::string &outPath, const DecodeSettings &settings, Reporter &rep) {
    // --no-clobber, as cp -n: an existing output is not looked at again,
    // the run goes on, and the kept file is named.
    auto kept = [&] {
        if (settings.verbosity != Verbosity::Quiet)
            rep.note("adpcmdec: " + outputName(outPath) + ": not replaced: it exists (--no-clobber)");
        return kExitOk;
    };
    // Spares opening the input when the output is already there. The file may still appear later,
    // so existed() is asked again after open and after commit.
    if (settings.noClobber && keptByNoClobber(outPath)) return kept();
    StreamSource src;
    std::string error;
    // Raw output has no chunk structure to hold them.
    const bool copyChunks = settings.copyChunks && !settings.raw;
    // Must be set before the source is opened: a pipe's bytes can be kept only while its header is
    // read.
    if (copyChunks) src.captureLimit = settings.copiedChunksLimit;
    if (const int status = openStreamSource(inPath, src, error); status != kExitOk)
        return rep.error(src.name, error, status);
    if (!src.decodable) return rep.error(src.name, src.whyNot, kExitBadInput);
    // A reference, not a copy: the checks after decoding see what refreshInfo has updated.
    const ADPCM_WavInfo &f = src.info;
    // The same checks run before and after decoding; remembering the texts lets the second round
    // speak only when it has something new.
    std::string warned;  // the warnings already given
    auto warnOnce = [&](const std::string &what) {
        if (what.empty() || warned.find(what) != std::string::npos) return;
        rep.warning(src.name, what);
        warned += what + "\n";
    };
    warnOnce(factWarning(f));
    warnOnce(cutShortWarning(f));

    // Only a count that is certain plans the range and the header: a pipe's
    // header may claim more than follows.
    const std::optional<uint64_t> total = src.exactFrames();
    DecodeRange range;
    if (!resolveRange(settings.range, f.sampleRate, total, f.framesPerBlock, f.blockAlign, range, error))
        return rep.error(src.name, error, kExitUsage);
    const std::optional<uint64_t> planned = plannedFrames(total, range);

    // The chunks go before the data chunk, where libsndfile and ffmpeg read
    // them also from a pipe; those the input has after its data too.
    CopiedChunks chunks;
    if (copyChunks) {
        ChunkChoice choice;
        // A frame count makes it a part whatever its value, even if it reaches the end of the
        // stream.
        choice.partOfStream = range.startFrame > 0 || range.countsFromEnd() || range.frameCount.has_value();
        choice.limit = settings.copiedChunksLimit;
        if (!gatherCopiedChunks(src, choice, chunks, error)) return rep.error(src.name, error, kExitIo);
        for (const std::string &w : chunks.warnings) warnOnce(w);
        src.captured = {};
    }

    // The header's byte rate has 32 bits. Stereo takes 4 bytes a frame, so 1073741824 Hz would
    // need 4294967296, one more than fits.
    if (!settings.raw && !byteRateFits(f.channels, f.sampleRate))
        return rep.error(src.name,
                         std::to_string(f.sampleRate) + " Hz in " + (f.channels == 1 ? "mono" : "stereo") +
                             " is more bytes per second than a WAVE header holds; --raw writes the samples",
                         kExitBadInput);
    if (sameFile(inPath, outPath)) return rep.usage("the output file is the input file");
    const std::string outName = outputName(outPath);
    const uint64_t frameBytes = 2u * f.channels;
    // A range of zero frames wants nothing, so where it starts deserves no warning.
    const bool startsLate = range.startFrame > 0 && (!range.frameCount || *range.frameCount > 0);
    // Frames count from 0: of 1000 frames the last is 999, so a start at 1000 is already beyond.
    // With no known total the same test waits until after decoding.
    if (startsLate && total && range.startFrame >= *total)
        rep.warning(src.name, "the start lies beyond the end of the stream");

    OutputFile out;
    if (!out.open(outPath, settings.noClobber, error)) return rep.error(outName, error, kExitIo);
    if (out.existed()) return kept();
    // Every failure from here on drops the temporary file, and says so when
    // it cannot.
    auto fail = [&](const std::string &name, const std::string &what, int status) {
        // The cause is reported before the cleanup, and its status is returned even if the removal
        // fails too.
        rep.error(name, what, status);
        std::string why;
        if (!out.discard(why)) rep.error(out.tempPath(), "cannot remove this temporary file: " + why, kExitIo);
        return status;
    };

    // None when the length is unknown or the range counts from the end. 48000 stereo frames give
    // 192000 bytes.
    const std::optional<uint64_t> plannedBytes =
        planned ? std::optional<uint64_t>(*planned * frameBytes) : std::nullopt;
    // Chosen before the first byte is written, since the samples follow the header directly; an
    // output that cannot be rewritten keeps this one.
    const PcmHeaderKind firstKind =
        firstHeaderKind(plannedBytes, out.rewritable(), settings.plainWaveLimit, chunks.bytes.size());
    if (settings.verbosity == Verbosity::Verbose) {
        rep.note("adpcmdec: " + src.name + ": writing " + (settings.raw ? "raw samples" : headerText(firstKind)) +
                 " to " + outName + " (" + destinationText(out) + ")");
        if (!chunks.copied.empty() || !chunks.skipped.empty())
            rep.note("adpcmdec: " + src.name + ": chunks copied: " + idList(chunks.copied) +
                     "; not copied: " + idList(chunks.skipped));
    }
    if (!settings.raw) {
        const std::vector<unsigned char> header =
            pcmWaveHeader(firstKind, f.channels, f.sampleRate, plannedBytes, chunks.bytes);
        if (!out.write(header.data(), header.size(), error)) return fail(outName, error, kExitIo);
    }

    OutputSink sink(out);
    const DecodeResult result = decodeStream(src.reader, f.channels, range, sink);
    switch (result.status) {
        case DecodeResult::Status::Ok:
            break;
        case DecodeResult::Status::ReadFailed:
            // A read failure is reported under the input's name, a write failure under the
            // output's.
            return fail(src.name, src.readErrorText(result.readerError), kExitIo);
        case DecodeResult::Status::WriteFailed:
            return fail(outName, sink.error(), kExitIo);
    }
    src.refreshInfo();
    warnOnce(factWarning(f));
    warnOnce(cutShortWarning(f));
    // The total was certain at the start, so an earlier end means the input got shorter meanwhile.
    if (result.streamEnd && total && *result.streamEnd < *total) warnOnce(shrankWarning(src));
    if (startsLate && !total && (result.startBeyondEnd || (result.streamEnd && range.startFrame >= *result.streamEnd)))
        rep.warning(src.name, "the start lies beyond the end of the stream");

    const uint64_t written = result.framesWritten * frameBytes;
    if (!settings.raw && out.rewritable()) {
        const PcmHeaderKind finalKind =
            finalHeaderKind(firstKind, written, settings.plainWaveLimit, chunks.bytes.size());
        // The first header stands only if it held the exact size and the right kind. If 192000
        // bytes were planned and 180000 came, it is written anew.
        if (!plannedBytes || written != *plannedBytes || finalKind != firstKind) {
            // This goes over the start of the file with samples right behind it, so it must be as
            // long as the first header: it gets the same chunks, and finalHeaderKind is told the
            // first kind.
            const std::vector<unsigned char> header =
                pcmWaveHeader(finalKind, f.channels, f.sampleRate, written, chunks.bytes);
            if (!out.rewriteStart(header.data(), header.size(), error)) return fail(outName, error, kExitIo);
        }
    }
    if (!out.commit(error)) return fail(outName, error, kExitIo);
    if (out.existed()) return kept();

    if (settings.verbosity != Verbosity::Quiet) {
        // Holds only the short middle part; the names, which can be of any length, are joined on
        // as strings.
        char summary[160];
        std::snprintf(summary, sizeof summary, ": %s, %u channel%s, %u Hz, %llu samples (%s) -> ",
                      formatName(static_cast<uint16_t>(f.formatTag)), static_cast<unsigned>(f.channels),
                      f.channels == 1 ? "" : "s", static_cast<unsigned>(f.sampleRate),
                      static_cast<unsigned long long>(result.framesWritten),
                      formatDuration(result.framesWritten, f.sampleRate).c_str());
        rep.note(src.name + summary + outName);
    }
    return kExitOk;
}

}  // namespace adpcmdec_tool
