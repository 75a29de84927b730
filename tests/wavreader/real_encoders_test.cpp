// SPDX-License-Identifier: MIT
// Files that real encoders write, made at test time: sox's, ffmpeg's
// (WAVE_FORMAT_EXTENSIBLE above 48 kHz, RF64, tags in a LIST chunk) and
// libsndfile's (whose IMA ADPCM stereo fact count is half the frames; tags
// in LIST and bext chunks). The reader's samples must equal the decoder's
// own decode of the data chunk, found here independently, and the peers'
// decodes where they are bit-exact; its chunk list must be the walk's. And
// ffmpeg, as a decoder, reads Xbox ADPCM as the reader does.
#include <gtest/gtest.h>

#include <cstring>

#include "process_runner.h"
#include "reader_support.h"

using namespace reader_testing;
using namespace tool_testing;

namespace {

const std::string kSox = SOX_EXE;
const std::string kFfmpeg = FFMPEG_EXE;
const std::string kSndfileConvert = SNDFILE_CONVERT_EXE;
const std::string kSndfileMetadataSet = SNDFILE_METADATA_SET_EXE;

// The data chunk and the extra data of a file's fmt chunk, by a walk of
// its own (ffmpeg's WAVE_FORMAT_EXTENSIBLE: the extra data after the GUID),
// and the other chunks as "id@offset+size".
struct Parsed {
    FmtFields fmt;
    Bytes data;
    std::optional<uint32_t> fact;
    std::vector<std::string> others;
};

Parsed parse(const Bytes &file) {
    Parsed p;
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(pos),
                             file.begin() + static_cast<std::ptrdiff_t>(pos) + 4);
        uint64_t size = getLe32(&file[pos + 4]);
        const uint8_t *body = &file[pos + 8];
        if (id == "ds64") {
            p.fact = static_cast<uint32_t>(getLe32(body + 16));
        }
        if (id == "data" && p.data.empty()) {
            if (size == 0xFFFFFFFFu) size = file.size() - pos - 8;  // RF64: the test's files end with the data
            p.data.assign(body, body + std::min<uint64_t>(size, file.size() - pos - 8));
        } else if (id != "fmt " && id != "fact" && id != "ds64") {
            p.others.push_back(id + "@" + std::to_string(pos + 8) + "+" + std::to_string(size));
        }
        if (id == "fact" && !p.fact) p.fact = getLe32(body);
        if (id == "fmt ") {
            p.fmt.tag = getLe16(body);
            p.fmt.channels = getLe16(body + 2);
            p.fmt.rate = getLe32(body + 4);
            p.fmt.blockAlign = getLe16(body + 12);
            const uint16_t cb = getLe16(body + 16);
            p.fmt.extra.assign(body + 18, body + 18 + cb);
            if (p.fmt.tag == 0xFFFE) {
                p.fmt.tag = getLe16(body + 18 + 6);
                p.fmt.extra.assign(body + 18 + 22, body + 18 + cb);
            }
        }
        pos += 8 + size + (size & 1);
    }
    return p;
}

struct Encoded {
    const char *name;
    std::string command;  // makes {out} from the 16-bit signal {in} (stereo) or {mono}
    uint16_t tag, channels;
    bool extensible, rf64, factIgnored;
    const char *peer;   // a bit-exact decoder of the file: "sox", "sndfile" or none
    bool tags = false;  // the writer puts tag chunks in the file
};

class RealEncoders : public AtEachSize {
protected:
    ScratchDir dir;
    void run(const std::string &command) {
        const RunResult r = dir.run(command);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
    }
};

TEST_P(RealEncoders, ReaderSamplesEqualTheDecoderAndThePeers) {
    for (const char *tool : {SOX_EXE, FFMPEG_EXE, SNDFILE_CONVERT_EXE, SNDFILE_METADATA_SET_EXE})
        if (std::strlen(tool) == 0)
            GTEST_SKIP() << "sox, ffmpeg or libsndfile's programs missing (scripts/install-deps.sh)";
    const std::string ff = quote(kFfmpeg) + " -nostdin -v error -y -i {in} ";
    const std::string sox = quote(kSox) + " -D -q ";
    const Encoded cases[] = {
        {"sox IMA mono", sox + "{mono} -e ima-adpcm {out}", 0x11, 1, false, false, false, "sox"},
        {"sox MS stereo", sox + "{in} -e ms-adpcm {out}", 2, 2, false, false, false, "sox"},
        {"ffmpeg MS mono at 96 kHz: WAVE_FORMAT_EXTENSIBLE", ff + "-ar 96000 -ac 1 -c:a adpcm_ms {out}", 2, 1, true,
         false, false, nullptr},
        {"ffmpeg IMA stereo at 96 kHz: WAVE_FORMAT_EXTENSIBLE", ff + "-ar 96000 -c:a adpcm_ima_wav {out}", 0x11, 2,
         true, false, false, nullptr},
        {"ffmpeg IMA mono as RF64", ff + "-ac 1 -c:a adpcm_ima_wav -rf64 always {out}", 0x11, 1, false, true, false,
         nullptr},
        {"ffmpeg MS stereo as RF64", ff + "-c:a adpcm_ms -rf64 always {out}", 2, 2, false, true, false, nullptr},
        {"libsndfile IMA stereo: fact = frames / 2", quote(kSndfileConvert) + " -ima-adpcm {in} {out}", 0x11, 2, false,
         false, true, "sndfile"},
        {"libsndfile MS mono", quote(kSndfileConvert) + " -ms-adpcm {mono} {out}", 2, 1, false, false, false,
         "sndfile"},
        {"ffmpeg MS stereo with tags: a LIST chunk",
         ff + "-metadata title=Loop -metadata artist=Someone -c:a adpcm_ms {out}", 2, 2, false, false, false, nullptr,
         true},
        {"libsndfile IMA mono with tags: LIST and bext chunks",
         quote(kSndfileMetadataSet) + " --str-title Loop --bext-description Take {mono} {tagged} && " +
             quote(kSndfileConvert) + " -ima-adpcm {tagged} {out}",
         0x11, 1, false, false, false, "sndfile", true},
    };
    const std::string in = dir.file("in.wav"), in1 = dir.file("in1.wav");
    run(quote(kSox) + " -D -n -r 44100 -c 2 -b 16 " + quote(in) + " synth 1.3 sine 200-3000 pinknoise gain -6");
    run(quote(kSox) + " -D " + quote(in) + " " + quote(in1) + " remix 1");
    for (const Encoded &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file("out.wav"), raw = dir.file("peer.raw");
        std::string cmd = c.command;
        for (const auto &[key, value] : {std::pair<std::string, std::string>{"{mono}", in1},
                                         {"{in}", in},
                                         {"{out}", out},
                                         {"{tagged}", dir.file("tagged.wav")}})
            for (std::size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), quote(value));
        run(cmd);
        const Bytes file = readBytes(out);
        const Parsed p = parse(file);
        ASSERT_EQ(p.fmt.tag, c.tag);
        const std::vector<int16_t> whole = oneCallDecode(p.fmt, p.data);

        Reader r;
        ASSERT_TRUE(r.openMemory(file)) << ADPCM_WavErrorText(r.error());
        const ADPCM_WavInfo &info = r.info();
        EXPECT_EQ(info.formatTag, c.tag);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.fileFormatTag == 0xFFFE, c.extensible);
        EXPECT_EQ(info.container == ADPCM_WAV_CONTAINER_RF64, c.rf64);
        EXPECT_EQ(info.declaredFramesPerBlock, info.framesPerBlock);
        if (c.tag == 2) EXPECT_EQ(info.coefficientPairs, 7u);
        EXPECT_EQ(static_cast<bool>(info.warnings & ADPCM_WAV_WARN_FACT_IGNORED), c.factIgnored);
        ASSERT_TRUE(p.fact.has_value());
        const uint64_t frames = c.factIgnored ? whole.size() / c.channels : *p.fact;
        EXPECT_EQ(info.frames, frames);
        const std::vector<int16_t> got = r.read(SIZE_MAX, 1000);
        EXPECT_EQ(got, slice(whole, 0, frames, c.channels));
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < ADPCM_WavChunkCount(r.get()); ++i) {
            ADPCM_WavChunk chunk{};
            ASSERT_EQ(ADPCM_WavChunkAt(r.get(), i, &chunk), 0);
            listed.push_back(std::string(chunk.id, 4) + "@" + std::to_string(chunk.offset) + "+" +
                             std::to_string(chunk.size));
        }
        EXPECT_EQ(listed, p.others);
        if (c.tags) EXPECT_FALSE(listed.empty());

        // Through callbacks, seeking to the middle of a block near the end.
        CallbackInput cb;
        cb.bytes = file;
        Reader viaCallbacks;
        ASSERT_TRUE(viaCallbacks.open(cb));
        const uint64_t target = frames - info.framesPerBlock / 2 - 3;
        ASSERT_EQ(ADPCM_WavSeekFrame(viaCallbacks.get(), target), 0);
        EXPECT_EQ(viaCallbacks.read(SIZE_MAX), slice(whole, target, frames - target, c.channels));

        if (c.peer != nullptr) {
            if (std::string(c.peer) == "sox")
                run(quote(kSox) + " -D " + quote(out) + " -t raw -e signed -b 16 -L " + quote(raw));
            else
                run(quote(kSndfileConvert) + " -pcm16 " + quote(out) + " " + quote(dir.file("peer.wav")) + " && " +
                    quote(kSox) + " -D " + quote(dir.file("peer.wav")) + " -t raw -e signed -b 16 -L " + quote(raw));
            const std::vector<int16_t> theirs = samplesFromLe(readBytes(raw));
            const std::size_t common = std::min(theirs.size(), got.size());
            ASSERT_GT(common, 0u);
            EXPECT_EQ(slice(got, 0, common / c.channels, c.channels),
                      slice(theirs, 0, common / c.channels, c.channels));
            if (c.factIgnored) EXPECT_GE(got.size(), theirs.size());
        }
    }
}

// Xbox ADPCM, built by hand from random IMA ADPCM blocks (no encoder writes
// it): ffmpeg decodes it as the same bitstream labelled IMA ADPCM, its own
// way. Its IMA ADPCM decoder rounds otherwise than the standard's (it is no
// bit-exact peer), so its samples stay within a few steps of the reader's,
// which are the decoder's for the IMA ADPCM twin.
TEST_P(RealEncoders, FfmpegReadsXboxAdpcmAsTheReaderDoes) {
    if (kFfmpeg.empty()) GTEST_SKIP() << "ffmpeg missing (scripts/install-deps.sh)";
    for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        Stream s = makeStream(0x11, channels, static_cast<uint16_t>(36 * channels), 300, 0, 60u + channels);
        // ffmpeg refuses a step index beyond 88 (the decoder clamps it) and
        // a reserved byte that is not 0.
        for (std::size_t b = 0; b < s.data.size(); b += 36u * channels)
            for (std::size_t c = 0; c < channels; ++c) {
                s.data[b + 4 * c + 2] = static_cast<uint8_t>(s.data[b + 4 * c + 2] % 89);
                s.data[b + 4 * c + 3] = 0;
            }
        const std::vector<int16_t> twin = oneCallDecode(s);
        s.fmt.tag = 0x69;
        s.fmt.extra = imaExtra(64);
        const std::string xbox = dir.file("xbox.wav"), raw = dir.file("xbox.raw");
        writeBytes(xbox, plainFile(s));
        run(quote(kFfmpeg) + " -nostdin -v error -y -i " + quote(xbox) + " -f s16le " + quote(raw));
        const std::vector<int16_t> theirs = samplesFromLe(readBytes(raw));

        Reader r;
        ASSERT_TRUE(r.openMemory(plainFile(s))) << ADPCM_WavErrorText(r.error());
        const std::vector<int16_t> ours = r.read(SIZE_MAX);
        ASSERT_EQ(ours, twin);
        ASSERT_EQ(theirs.size(), ours.size());
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 64) << "a wrong block layout or channel order is thousands off";
    }
}

ADPCMDEC_AT_EACH_READER_SIZE(RealEncoders);

}  // namespace
