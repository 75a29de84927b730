// SPDX-License-Identifier: MIT
// Streams of random ADPCM blocks, the library's own decode of them, and
// the checks the tool's tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "adpcmdec_vorn.h"
#include "process_runner.h"
#include "wav_bytes.h"

namespace tool_testing {

inline const std::string kTool = ADPCMDEC_EXE;

// The tool under test is a Windows build, run under wine (.ci/jobs/windows.sh):
// the cases that cannot exist there are skipped, saying why.
#ifndef ADPCMDEC_TOOL_IS_WINDOWS
#define ADPCMDEC_TOOL_IS_WINDOWS 0
#endif
inline constexpr bool kToolOnWindows = ADPCMDEC_TOOL_IS_WINDOWS != 0;
// Whether the tool under test was built with a sanitizer (tests/cli/CMakeLists.txt
// says so), which makes each of its runs several times as long.
#ifndef ADPCMDEC_TOOL_SANITIZED
#define ADPCMDEC_TOOL_SANITIZED 0
#endif
inline constexpr bool kToolSanitized = ADPCMDEC_TOOL_SANITIZED != 0;

// The whole stream decoded by the library in one call: what the tool must
// write before any trimming.
inline std::vector<int16_t> libraryDecode(const Stream &s) {
    std::vector<uint16_t> extra(s.fmt.extra.size() / 2);
    for (std::size_t i = 0; i < extra.size(); ++i) extra[i] = getLe16(&s.fmt.extra[2 * i]);
    ADPCM_FormatInfo info{};
    info.formatTag = s.fmt.tag;
    info.channels = s.fmt.channels;
    info.sampleRate = s.fmt.rate;
    info.blockAlign = s.fmt.blockAlign;
    info.bitsPerSample = 4;
    info.extraSize = static_cast<uint16_t>(extra.size() * 2);
    info.extraData = extra.data();
    alignas(16) unsigned char mem[256];
    ADPCM_DecState *st = ADPCM_InitDecoder(mem, &info);
    EXPECT_NE(st, nullptr);
    std::vector<int16_t> out(s.data.size() * 2 + 16);
    uint32_t outSize = static_cast<uint32_t>(out.size() * 2);
    ADPCM_Decode(st, s.data.data(), static_cast<uint32_t>(s.data.size()), out.data(), &outSize);
    out.resize(outSize / 2);
    return out;
}

inline Bytes plainFile(const Stream &s) { return riffWave({fmtChunk(s.fmt), {"data", s.data, std::nullopt}}); }

// Checks a 16-bit PCM WAVE file's header and returns its samples. The
// header is the plain 44 bytes, or 80 with a JUNK chunk kept for RF64, and
// any chunks copied from the input between fmt and data.
inline std::vector<int16_t> pcmWaveSamples(const Bytes &file, uint16_t channels, uint32_t rate) {
    EXPECT_GE(file.size(), 44u);
    if (file.size() < 44) return {};
    const std::size_t junk = std::string(file.begin() + 12, file.begin() + 16) == "JUNK" ? 36 : 0;
    if (junk != 0) {
        EXPECT_EQ(getLe32(&file[16]), 28u);
        EXPECT_GE(file.size(), 80u);
        if (file.size() < 80) return {};
    }
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(getLe32(&file[4]), file.size() - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WAVE");
    const uint8_t *f = file.data() + junk;
    EXPECT_EQ(std::string(f + 12, f + 16), "fmt ");
    EXPECT_EQ(getLe16(f + 20), 1);
    EXPECT_EQ(getLe16(f + 22), channels);
    EXPECT_EQ(getLe32(f + 24), rate);
    EXPECT_EQ(getLe32(f + 28), rate * channels * 2);
    EXPECT_EQ(getLe16(f + 32), channels * 2);
    EXPECT_EQ(getLe16(f + 34), 16);
    std::size_t data = 36 + junk;
    while (data + 8 <= file.size() && std::memcmp(&file[data], "data", 4) != 0) {
        const uint32_t size = getLe32(&file[data + 4]);
        data += 8 + size + (size & 1);
    }
    EXPECT_LE(data + 8, file.size());
    if (data + 8 > file.size()) return {};
    EXPECT_EQ(getLe32(&file[data + 4]), file.size() - data - 8);
    return samplesFromLe(file, data + 8);
}

inline std::vector<int16_t> firstFrames(std::vector<int16_t> v, std::size_t frames, unsigned channels) {
    v.resize(std::min(v.size(), frames * channels));
    return v;
}

class Tool : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string tool(const std::string &args) const { return quote(kTool) + " " + args; }
};

}  // namespace tool_testing
