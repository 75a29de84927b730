// SPDX-License-Identifier: MIT
// Streams no encoder writes: custom Microsoft ADPCM coefficient pairs 7-16,
// header deltas of 0x8000 and more, IMA step-index bytes above 88. Each
// fixture is a WAVE file built here from the bytes shown; the expected
// samples are worked out by hand from the published algorithms.
//
// Microsoft ADPCM, per code n (e = n as signed 4 bits):
//   p = (s1*c1 + s2*c2) >> 8   (floor), s = clamp16(p + e*delta),
//   delta = max(16, delta*A[n] >> 8) & 0xFFFF, s2 = s1, s1 = s;
//   A = 230 230 230 230 307 409 512 614 768 614 512 409 307 230 230 230.
//   A header is predictor, delta, sample1, sample2 and yields sample2 first.
//   Data bytes decode bits 4-7 first (in stereo: left high, right low).
// IMA ADPCM, per code c: i = clamp(index, 0, 88), st = step[i],
//   d = st>>3 (+st if c&4) (+st>>1 if c&2) (+st>>2 if c&1), negated if c&8;
//   sample = clamp16(sample + d), index = i + {-1,-1,-1,-1,2,4,6,8}[c&7].
//   step[81..88] = 16818 18500 20350 22385 24623 27086 29794 32767.
//   Data bytes decode bits 0-3 first.
#include <gtest/gtest.h>

#include "process_runner.h"
#include "wav_bytes.h"

using namespace tool_testing;

namespace {

const std::string kTool = ADPCMDEC_EXE;

// Pairs 7..16 of the coefficient list, after the seven standard ones.
const std::vector<std::pair<int16_t, int16_t>> kCustomPairs = {
    {300, -100},  // 7
    {-5, 7},      // 8
    {128, 128},   // 9
    {0, 256},     // 10
    {-256, 0},    // 11
    {1024, 0},    // 12
    {64, -64},    // 13
    {256, 256},   // 14
    {-512, 512},  // 15
    {100, 50},    // 16
};

struct Fixture {
    const char *name;
    FmtFields fmt;
    Bytes data;
    std::vector<int16_t> samples;
};

FmtFields fmtOf(uint16_t tag, uint16_t channels, uint16_t blockAlign, Bytes extra) {
    FmtFields f;
    f.tag = tag;
    f.channels = channels;
    f.rate = 8000;
    f.blockAlign = blockAlign;
    f.extra = std::move(extra);
    return f;
}

std::vector<Fixture> fixtures() {
    return {
        {"ms-mono-custom-pairs",
         fmtOf(2, 1, 8, msExtra(4, kCustomPairs)),
         {
             // pair 7 (300,-100), delta 100, s1 1000, s2 2000; byte 11
             //   1: p = (300000-200000)>>8 = 390, s = 390+100 = 490, delta = 23000>>8 = 89
             //   1: p = (147000-100000)>>8 = 183, s = 183+89 = 272
             0x07,
             0x64,
             0x00,
             0xE8,
             0x03,
             0xD0,
             0x07,
             0x11,
             // pair 12 (1024,0), delta 16, s1 -3000, s2 0; byte 7F
             //   7: p = -3072000>>8 = -12000, s = -12000+7*16 = -11888, delta = 16*768>>8 = 48
             //   F: p = -11888*4 = -47552, s = -47552-48 -> -32768
             0x0C,
             0x10,
             0x00,
             0x48,
             0xF4,
             0x00,
             0x00,
             0x7F,
             // pair 16 (100,50), delta 64, s1 10000, s2 -10000; byte 80
             //   8: p = (1000000-500000)>>8 = 1953, s = 1953-8*64 = 1441, delta = 64*768>>8 = 192
             //   0: p = (144100+500000)>>8 = 2516, s = 2516
             0x10,
             0x40,
             0x00,
             0x10,
             0x27,
             0xF0,
             0xD8,
             0x80,
             // pair 15 (-512,512), delta 20, s1 100, s2 -50; byte 2E
             //   2: p = (-51200-25600)>>8 = -300, s = -300+40 = -260, delta = 4600>>8 = 17
             //   E: p = (133120+51200)>>8 = 720, s = 720-2*17 = 686
             0x0F,
             0x14,
             0x00,
             0x64,
             0x00,
             0xCE,
             0xFF,
             0x2E,
             // pair 13 (64,-64), delta 16, s1 -1, s2 1; byte 00
             //   0: p = (-64-64)>>8 = -1 (floor, not 0), s = -1
             //   0: p = (-64+64)>>8 = 0, s = 0
             0x0D,
             0x10,
             0x00,
             0xFF,
             0xFF,
             0x01,
             0x00,
             0x00,
         },
         {2000, 1000, 490, 272, 0,    -3000, -11888, -32768, -10000, 10000,
          1441, 2516, -50, 100, -260, 686,   1,      -1,     -1,     0}},
        {"ms-stereo-custom-pairs",
         fmtOf(2, 2, 15, msExtra(3, kCustomPairs)),
         {
             // left pair 8 (-5,7), delta 256, s1 500, s2 250;
             // right pair 10 (0,256), delta 32, s1 -700, s2 300; byte 3D
             //   left 3:  p = (-2500+1750)>>8 = -3 (floor of -2.93), s = -3+3*256 = 765
             //   right D: p = 76800>>8 = 300, s = 300-3*32 = 204
             0x08,
             0x0A,
             0x00,
             0x01,
             0x20,
             0x00,
             0xF4,
             0x01,
             0x44,
             0xFD,
             0xFA,
             0x00,
             0x2C,
             0x01,
             0x3D,
         },
         {250, 300, 500, -700, 765, 204}},
        {"ms-mono-large-deltas",
         fmtOf(2, 1, 9, msExtra(6)),
         {
             // pair 0 (256,0), delta 0x8000 = 32768 (positive), s1 0, s2 0; bytes 10 F0
             //   1: s = 0+32768 -> 32767, delta = 32768*230>>8 = 29440
             //   0: p = 32767, s = 32767, delta = 29440*230>>8 = 26450
             //   F: p = 32767, s = 32767-26450 = 6317, delta = 26450*230>>8 = 23763
             //   0: p = 6317, s = 6317
             0x00,
             0x00,
             0x80,
             0x00,
             0x00,
             0x00,
             0x00,
             0x10,
             0xF0,
             // pair 1 (512,-256), delta 0xFFFF, s1 0, s2 0; bytes 87 00
             //   8: s = -8*65535 -> -32768, delta = 196605 & 0xFFFF = 65533
             //   7: p = -32768*512>>8 = -65536, s = -65536+7*65533 -> 32767,
             //      delta = 65533*614>>8 = 157176 & 0xFFFF = 26104
             //   0: p = (32767*512+32768*256)>>8 = 98302 -> 32767
             //   0: p = 32767*256>>8 = 32767
             0x01,
             0xFF,
             0xFF,
             0x00,
             0x00,
             0x00,
             0x00,
             0x87,
             0x00,
             // pair 0, delta 0x8000, s1 -20000, s2 0; bytes 60 90
             //   6: s = -20000+6*32768 -> 32767, delta = 32768*512>>8 = 65536, kept as 0
             //   0: p = 32767, s = 32767+0*0, delta = 0 -> 16
             //   9: p = 32767, s = 32767-7*16 = 32655, delta = 16*614>>8 = 38
             //   0: p = 32655, s = 32655
             0x00,
             0x00,
             0x80,
             0xE0,
             0xB1,
             0x00,
             0x00,
             0x60,
             0x90,
         },
         {0, 0, 32767, 32767, 6317, 6317, 0, 0, -32768, 32767, 32767, 32767, 0, -20000, 32767, 32767, 32655, 32655}},
        {"ima-mono-index-above-88",
         fmtOf(0x11, 1, 6, imaExtra(5)),
         {
             // sample 0, index 200 (acts as 88); bytes 73 09
             //   3: st 32767: d = 4095+16383+8191 = 28669, s = 28669, index 87
             //   7: st 29794: d = 3724+29794+14897+7448 = 55863, s -> 32767, index 95
             //   9: i = 88: d = -(4095+8191), s = 20481, index 87
             //   0: st 29794: d = 3724, s = 24205
             0x00,
             0x00,
             0xC8,
             0x00,
             0x73,
             0x09,
             // sample -100, index 89 (acts as 88), reserved AB; bytes 88 44
             //   8: d = -4095, s = -4195, index 87
             //   8: d = -3724, s = -7919, index 86
             //   4: st 27086: d = 3385+27086 = 30471, s = 22552, index 88
             //   4: st 32767: d = 4095+32767, s -> 32767
             0x9C,
             0xFF,
             0x59,
             0xAB,
             0x88,
             0x44,
             // sample 32767, index 255 (acts as 88); bytes FF 0F
             //   F: d = -(4095+32767+16383+8191) = -61436, s = -28669, index 96
             //   F: i = 88, s -> -32768
             //   F: s -> -32768
             //   0: d = 4095, s = -28673
             0xFF,
             0x7F,
             0xFF,
             0x00,
             0xFF,
             0x0F,
         },
         {0, 28669, 32767, 20481, 24205, -100, -4195, -7919, 22552, 32767, 32767, -28669, -32768, -32768, -28673}},
        {"ima-stereo-index-above-88",
         fmtOf(0x11, 2, 16, imaExtra(9)),
         {
             // left sample 0, index 100 (acts as 88); right sample 1000, index 88
             // left codes all 0 (add st>>3), right codes all 8 (subtract st>>3);
             // both walk the index down from 88: st>>3 = 4095 3724 3385 3077 2798 2543 2312 2102
             0x00,
             0x00,
             0x64,
             0x00,
             0xE8,
             0x03,
             0x58,
             0x00,  //
             0x00,
             0x00,
             0x00,
             0x00,
             0x88,
             0x88,
             0x88,
             0x88,
         },
         {0, 1000, 4095, -3095, 7819, -6819, 11204, -10204, 14281, -13281, 17079, -16079, 19622, -18622, 21934, -20934,
          24036, -23036}},
    };
}

TEST(HandFixtures, DecodeToTheSamplesWorkedOutByHand) {
    ScratchDir dir;
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(f.data.size() % f.fmt.blockAlign, 0u);
        const std::string in = dir.file(std::string(f.name) + ".wav");
        const std::string out = dir.file(std::string(f.name) + ".raw");
        writeBytes(in, riffWave({fmtChunk(f.fmt), {"data", f.data, std::nullopt}}));
        const RunResult r = dir.run(quote(kTool) + " --raw " + quote(in) + " " + quote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(samplesFromLe(readBytes(out)), f.samples);
    }
}

}  // namespace
