#include "imaadpcm/dvi_blocks_avx2.h"

#if ADPCMDEC_HAVE_AVX2_PATHS

#include "decoder/avx2_lanes.h"
#include "imaadpcm/dvi_diff_table.h"
#include "imaadpcm/dvi_layouts.h"

namespace adpcmdec_vorn {
namespace {

using namespace avx2;

struct DviLanes {
    __m256i index;  // as stored: unclamped
    __m256i sample;
};

// DviADPCM_DecodeNibble in eight lanes for the code at bit `shift`.
template <int shift>
ADPCMDEC_AVX2 __m256i dviStep(DviLanes &v, __m256i words) {
    // The adjustment depends on the code's low three bits only.
    const __m256i indexTable = _mm256_setr_epi32(-1, -1, -1, -1, 2, 4, 6, 8);
    static_assert(DviADPCM_IndexTable[3] == -1 && DviADPCM_IndexTable[4] == 2 && DviADPCM_IndexTable[15] == 8);
    const __m256i code = shift == 28 ? _mm256_srli_epi32(words, 28)
                                     : _mm256_and_si256(codeBits<shift>(words), _mm256_set1_epi32(15));
    const __m256i i = _mm256_min_epi32(_mm256_max_epi32(v.index, _mm256_setzero_si256()), _mm256_set1_epi32(kDviMaxIndex));
    const __m256i diff = _mm256_i32gather_epi32(DviADPCM_DiffTable.data(), _mm256_or_si256(_mm256_slli_epi32(i, 4), code), 4);
    v.sample = saturate16(_mm256_add_epi32(v.sample, diff));
    v.index = _mm256_add_epi32(i, _mm256_permutevar8x32_epi32(indexTable, code));
    return v.sample;
}

ADPCMDEC_AVX2 DviLanes loadLanes(const DviADPCM_ChannelState (&ch)[kLanes]) {
    int32_t index[kLanes], sample[kLanes];
    for (unsigned lane = 0; lane < kLanes; ++lane) {
        index[lane] = ch[lane].index;
        sample[lane] = ch[lane].sample;
    }
    return {avx2::loadLanes(index), avx2::loadLanes(sample)};
}

ADPCMDEC_AVX2 void storeLanes(const DviLanes &v, DviADPCM_ChannelState (&ch)[kLanes]) {
    int32_t index[kLanes], sample[kLanes];
    avx2::storeLanes(index, v.index);
    avx2::storeLanes(sample, v.sample);
    for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
}

}  // namespace

__attribute__((target("avx2"))) void dviMonoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n,
                                                       uint16_t blockAlign, int16_t *out) {
    using Layout = DviMonoLayout;
    constexpr unsigned kChannels = 1;
    const uint32_t words = (blockAlign - Layout::headerSize) / 4;
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    static constexpr uint32_t kStart[kLanes] = {4, 4, 4, 4, 4, 4, 4, 4};
    for (uint32_t first = 0; first < n; first += kLanes) {
        const uint32_t count = n - first < kLanes ? n - first : kLanes;
        const LaneBlocks lb = laneBlocks(first, count, kChannels);
        DviADPCM_ChannelState ch[kLanes];
        startLanes<Layout>(st, &ADPCM_DecState::dvi, kChannels, in, lb, blockAlign, out, ch);
        DviLanes v = loadLanes(ch);
        const LaneOffsets offsets = laneOffsets(lb, blockAlign, kStart);
        int16_t *o[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) o[lane] = out + lb.block[lane] * spb + Layout::headerSamples;
        for (uint32_t w = 0; w < words; ++w) {
            const __m256i word = loadWords(in, offsets, 4 * w);
            // Low nibble of each byte first.
            const __m256i s[8] = {dviStep<0>(v, word),  dviStep<4>(v, word),  dviStep<8>(v, word),  dviStep<12>(v, word),
                                  dviStep<16>(v, word), dviStep<20>(v, word), dviStep<24>(v, word), dviStep<28>(v, word)};
            storeMonoSteps(packSteps(s[0], s[1]), packSteps(s[2], s[3]), packSteps(s[4], s[5]), packSteps(s[6], s[7]), o);
            for (auto &p : o) p += 8;
        }
        storeLanes(v, ch);
        finishLanes<Layout>(st, &ADPCM_DecState::dvi, kChannels, in, first, count, blockAlign, 4 * words, out, ch);
    }
}

__attribute__((target("avx2"))) void dviStereoBlocksAvx2(ADPCM_DecState &st, const uint8_t *in, uint32_t n,
                                                         uint16_t blockAlign, int16_t *out) {
    using Layout = DviStereoLayout;
    constexpr unsigned kChannels = 2;
    constexpr uint32_t kBlocks = kLanes / 2;
    const uint32_t units = (blockAlign - Layout::headerSize) / Layout::unitSize;
    const uint32_t spb = blockSamples<Layout>(blockAlign);
    // A unit holds four bytes of left codes, then four of right codes.
    static constexpr uint32_t kStart[kLanes] = {8, 12, 8, 12, 8, 12, 8, 12};
    for (uint32_t first = 0; first < n; first += kBlocks) {
        const uint32_t count = n - first < kBlocks ? n - first : kBlocks;
        const LaneBlocks lb = laneBlocks(first, count, kChannels);
        DviADPCM_ChannelState ch[kLanes];
        startLanes<Layout>(st, &ADPCM_DecState::dvi, kChannels, in, lb, blockAlign, out, ch);
        DviLanes v = loadLanes(ch);
        const LaneOffsets offsets = laneOffsets(lb, blockAlign, kStart);
        int16_t *o[kBlocks];
        for (unsigned k = 0; k < kBlocks; ++k) o[k] = out + lb.block[2 * k] * spb + Layout::headerSamples;
        for (uint32_t u = 0; u < units; ++u) {
            const __m256i word = loadWords(in, offsets, Layout::unitSize * u);
            const __m256i s[8] = {dviStep<0>(v, word),  dviStep<4>(v, word),  dviStep<8>(v, word),  dviStep<12>(v, word),
                                  dviStep<16>(v, word), dviStep<20>(v, word), dviStep<24>(v, word), dviStep<28>(v, word)};
            storeStereoSteps(packSteps(s[0], s[1]), packSteps(s[2], s[3]), o);
            for (auto &p : o) p += 8;
            storeStereoSteps(packSteps(s[4], s[5]), packSteps(s[6], s[7]), o);
            for (auto &p : o) p += 8;
        }
        storeLanes(v, ch);
        finishLanes<Layout>(st, &ADPCM_DecState::dvi, kChannels, in, first, count, blockAlign, units * Layout::unitSize,
                            out, ch);
    }
}

}  // namespace adpcmdec_vorn

#endif
