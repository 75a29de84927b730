// SPDX-License-Identifier: MIT
// An input file opened with libadpcmdec_wav: a FILE*'s descriptor read
// through the reader's callbacks (hosting/fd_wav_input.h: with seeking and
// its size when it is a regular file), its description, and why it cannot be
// decoded when it cannot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adpcmdec_wav.h"
#include "hosting/fd_wav_input.h"

namespace adpcmdec_tool {

struct StreamSource {
    StreamSource() = default;
    StreamSource(const StreamSource &) = delete;
    StreamSource &operator=(const StreamSource &) = delete;
    ~StreamSource();

    std::string path;  // as given, "-" for standard input
    std::string name;  // for messages
    std::FILE *in = nullptr;
    adpcmdec_hosting::FdWavInput input;  // in's descriptor, as the reader reads it
    bool regular = false;                // a regular file: seekable, its size known
    std::unique_ptr<uint64_t[]> memory;  // the reader's
    ADPCM_WavReader *reader = nullptr;   // null when not decodable
    ADPCM_WavInfo info{};
    bool decodable = false;
    std::string whyNot;  // why it is not decodable

    // The reason for a reader error: the system's text for the errno of the
    // read or seek that failed, the reader's own text for anything else.
    std::string readErrorText(int32_t readerError) const;

    // Where a read of a regular file found its end (from where the file was
    // when opened: standard input may start anywhere in its file).
    std::optional<uint64_t> endedAt() const { return known(input.endedAt()); }

    // Input that cannot seek (a pipe) shows a chunk's bytes only once, as
    // the reader reads past them. With `captureLimit` above 0 before the
    // open, the first bytes read, up to that many, are kept for
    // readChunkBody; the open ends the keeping.
    uint64_t captureLimit = 0;
    std::vector<unsigned char> captured;  // input bytes from offset 0
    bool capturing = false;
    int bodyErrno = 0;  // the errno of readChunkBody's failing call

    enum class BodyRead { Read, NotHeld, Ended, Failed };
    // The body of a chunk the reader lists: read from the file (which is
    // left where the reader left it), or, from a pipe, taken from the
    // captured bytes (NotHeld when they do not hold it all). Ended: the
    // file ends inside it (it shrank). Failed: bodyErrno tells why.
    BodyRead readChunkBody(const ADPCM_WavChunk &chunk, std::vector<unsigned char> &body);

    std::optional<uint64_t> claimedBytes() const { return known(info.dataBytesClaimed); }
    std::optional<uint64_t> presentBytes() const { return known(info.dataBytes); }
    // Samples per channel a full decode yields, if known. Of input whose size
    // the reader cannot ask for (a pipe), the counts are what the header
    // claims until reading reaches the end: countsClaimed() says so.
    std::optional<uint64_t> totalFrames() const { return known(info.frames); }
    bool countsClaimed() const { return !regular; }
    // The frame count when it is certain.
    std::optional<uint64_t> exactFrames() const { return countsClaimed() ? std::nullopt : totalFrames(); }
    // The reader's view now: reading fixes what the header could not tell.
    void refreshInfo();

private:
    static std::optional<uint64_t> known(uint64_t v) {
        return v == UINT64_MAX ? std::nullopt : std::optional<uint64_t>(v);
    }
};

// Opens `path` and reads its header. On failure returns the exit status
// with `error` set: kExitIo for a file that cannot be read, kExitBadInput
// for one that is not a WAVE file. A WAVE file adpcmdec cannot decode opens,
// with `decodable` false and the reason in `whyNot`.
int openStreamSource(const std::string &path, StreamSource &source, std::string &error);

// The line that a warning bit of the reader gets, or empty when the bit
// needs no word (data size unknown, partial block).
std::string factWarning(const ADPCM_WavInfo &info);
std::string cutShortWarning(const ADPCM_WavInfo &info);
// The same for a regular file that ended early while it was read (it
// shrank), or empty.
std::string shrankWarning(const StreamSource &source);

}  // namespace adpcmdec_tool
