// SPDX-License-Identifier: MIT
#include "copied_chunks.h"

#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "stream_source.h"

namespace adpcmdec_tool {
namespace {

// LIST is copied when it is an INFO list (tags) or an adtl list (the labels
// and notes of cue points); other lists (wavl holds audio) are not.
constexpr const char *kCopiedIds[] = {"LIST", "cue ", "smpl", "inst", "acid", "bext", "iXML", "cart", "id3 ", "ID3 "};

// Ids are four bytes with no terminator, so exactly four are compared and a trailing space counts,
// as in "cue ".
bool isId(const char id[4], const char *name) { return std::memcmp(id, name, 4) == 0; }

bool copiedKind(const char id[4]) {
    for (const char *name : kCopiedIds)
        if (isId(id, name)) return true;
    return false;
}

// A LIST body opens with its four-byte type; a shorter body has none and matches nothing.
bool listOfType(const std::vector<unsigned char> &body, const char *type) {
    return body.size() >= 4 && std::memcmp(body.data(), type, 4) == 0;
}

// Chunks that count sample frames from the input's first one.
bool holdsPositions(const char id[4], const std::vector<unsigned char> &body) {
    return isId(id, "cue ") || isId(id, "smpl") || (isId(id, "LIST") && listOfType(body, "adtl"));
}

std::string quoted(const std::string &id) { return "\"" + id + "\""; }

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string> &items) {
    std::string text;
    // Each item brings the separator before it: of three, the second gets ", " and the third,
    // where i + 1 equals the size, gets " and ".
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + quoted(items[i]);
    return text;
}

void append(CopiedChunks &out, const char id[4], const std::vector<unsigned char> &body) {
    unsigned char head[8];
    std::memcpy(head, id, 4);
    // The size field leaves out the pad byte, as RIFF wants: a 5-byte body is stored as size 5 and
    // takes 14 bytes in all.
    writeLe32(head + 4, static_cast<uint32_t>(body.size()));
    out.bytes.insert(out.bytes.end(), head, head + 8);
    out.bytes.insert(out.bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.bytes.push_back(0);  // RIFF pads a chunk to an even length
}

}  // namespace

std::string chunkIdText(const char id[4]) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Unsigned, so that a byte such as 0xE9 becomes \xE9 and fits `hex` with its terminator; a
        // negative char would be widened to eight digits.
        const auto c = static_cast<unsigned char>(id[i]);
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}

// Kind and size are tested from the listing alone; the list type and the position test need the
// body, so they follow the read. A chunk that fails a test is named in a list or a warning and the
// loop goes on. Only a read error returns false, and `out` then holds what was gathered so far.
bool gatherCopiedChunks(StreamSource &src, const ChunkChoice &choice, CopiedChunks &out, std::string &error) {
    out = CopiedChunks{};
    std::vector<std::string> positional, tooLarge, notHeld;
    uint64_t held = 0;
    std::vector<unsigned char> body;
    const uint32_t count = ADPCM_WavChunkCount(src.reader);
    for (uint32_t i = 0; i < count; ++i) {
        ADPCM_WavChunk chunk{};
        if (ADPCM_WavChunkAt(src.reader, i, &chunk) != ADPCM_WAV_OK) break;
        const std::string id = chunkIdText(chunk.id);
        if (!copiedKind(chunk.id)) {
            out.skipped.push_back(id);
            continue;
        }
        // `held` grows only by sizes that passed this test, so it stays within the limit and the
        // subtraction cannot wrap. With a limit of 100 and 90 held, an 11-byte chunk is left out,
        // but a later 10-byte one still fits.
        if (chunk.size > choice.limit - held) {
            tooLarge.push_back(id);
            continue;
        }
        switch (src.readChunkBody(chunk, body)) {
            case StreamSource::BodyRead::Read:
                break;
            case StreamSource::BodyRead::NotHeld:
                notHeld.push_back(id);
                continue;
            case StreamSource::BodyRead::Ended:
                out.warnings.push_back("the file ends inside its " + quoted(id) + " chunk; left out");
                continue;
            case StreamSource::BodyRead::Failed:
                error = src.readErrorText(ADPCM_WAV_ERR_READ);
                return false;
        }
        // copiedKind let every LIST through, as its type shows only in the body; a wavl list is
        // turned away here, after the read.
        if (isId(chunk.id, "LIST") && !listOfType(body, "INFO") && !listOfType(body, "adtl")) {
            out.skipped.push_back(id);
            continue;
        }
        if (choice.partOfStream && holdsPositions(chunk.id, body)) {
            positional.push_back(id + (isId(chunk.id, "LIST") ? " adtl" : ""));
            continue;
        }
        append(out, chunk.id, body);
        out.copied.push_back(id);
        // Counts bodies only: the 8-byte heads and the pad bytes in `out.bytes` come on top of the
        // limit.
        held += chunk.size;
    }
    if (!positional.empty())
        out.warnings.push_back("left out the " + listed(positional) + " chunk" + (positional.size() > 1 ? "s" : "") +
                               ": their sample positions count from the start of the whole stream, not of the part "
                               "decoded");
    if (!tooLarge.empty())
        out.warnings.push_back("left out the " + listed(tooLarge) + " chunk" + (tooLarge.size() > 1 ? "s" : "") +
                               ": adpcmdec copies at most " + std::to_string(choice.limit) + " bytes of chunks");
    // decodeFile sets the source's capture limit from the same setting as choice.limit, so both
    // warnings name the number in force.
    if (!notHeld.empty())
        out.warnings.push_back("left out the " + listed(notHeld) + " chunk" + (notHeld.size() > 1 ? "s" : "") +
                               ": of input that cannot seek only the first " + std::to_string(choice.limit) +
                               " bytes are kept for chunks");
    if ((src.info.warnings & ADPCM_WAV_WARN_CHUNKS_LEFT_OUT) != 0)
        out.warnings.push_back("the file has more than " + std::to_string(ADPCM_WAV_CHUNKS_LISTED) +
                               " other chunks; those after the first " + std::to_string(ADPCM_WAV_CHUNKS_LISTED) +
                               " are not copied");
    return true;
}

}  // namespace adpcmdec_tool
