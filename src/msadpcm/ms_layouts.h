// SPDX-License-Identifier: MIT
// Block layouts of Microsoft ADPCM for the block walker.
//
// Mono block:   predictor(1) delta(2) sample1(2) sample2(2), then data bytes,
//               high nibble first.
// Stereo block: the same four fields for both channels, grouped by field,
//               left before right (14 bytes); each data byte holds the left
//               code in bits 4..7 and the right code in bits 0..3.
// sample2 is the block's first output sample, sample1 its second.
#pragma once

#include <cstdint>

#include "decoder/byte_reader.h"
#include "decoder/dec_state.h"
#include "decoder/fast_walker.h"
#include "msadpcm/ms_blocks_avx2.h"
#include "msadpcm/ms_decode_nibble.h"
#include "msadpcm/ms_header.h"

namespace adpcmdec_vorn {

struct MsMonoLayout {
    static constexpr uint32_t headerSize = 7;
    static constexpr unsigned headerSamples = 2;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &ch = st.ms[0];
        msStartChannel(st, ch, in[0], readU16le(in + 1), readS16le(in + 3), readS16le(in + 5));
        stage[1] = ch.sample2;
        stage[0] = ch.sample1;
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &ch = st.ms[0];
        stage[1] = MSADPCM_DecodeNibble(ch, highNibble(in[0]));
        stage[0] = MSADPCM_DecodeNibble(ch, lowNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        MSADPCM_ChannelState ch = st.ms[0];
        // Each byte read once: the int16 stores could alias the input.
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(ch, highNibble(byte));
            out[2 * i + 1] = MSADPCM_DecodeNibble(ch, lowNibble(byte));
        }
        st.ms[0] = ch;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2 && n >= 2) return msMonoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<MsMonoLayout>(st, in, n, blockAlign, out);
    }
};

struct MsStereoLayout {
    static constexpr uint32_t headerSize = 14;
    static constexpr unsigned headerSamples = 4;
    static constexpr uint32_t unitSize = 1;
    static constexpr unsigned unitSamples = 2;

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        MSADPCM_ChannelState &left = st.ms[0];
        MSADPCM_ChannelState &right = st.ms[1];
        msStartChannel(st, left, in[0], readU16le(in + 2), readS16le(in + 6), readS16le(in + 10));
        msStartChannel(st, right, in[1], readU16le(in + 4), readS16le(in + 8), readS16le(in + 12));
        stage[3] = left.sample2;
        stage[2] = right.sample2;
        stage[1] = left.sample1;
        stage[0] = right.sample1;
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[1] = MSADPCM_DecodeNibble(st.ms[0], highNibble(in[0]));
        stage[0] = MSADPCM_DecodeNibble(st.ms[1], lowNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        MSADPCM_ChannelState left = st.ms[0];
        MSADPCM_ChannelState right = st.ms[1];
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t byte = in[i];
            out[2 * i] = MSADPCM_DecodeNibble(left, highNibble(byte));
            out[2 * i + 1] = MSADPCM_DecodeNibble(right, lowNibble(byte));
        }
        st.ms[0] = left;
        st.ms[1] = right;
    }

    static void blocks(ADPCM_DecState &st, const uint8_t *in, uint32_t n, uint16_t blockAlign, int16_t *out) {
#if ADPCMDEC_HAVE_AVX2_PATHS
        if (st.vectorUnit == kVectorUnitAvx2) return msStereoBlocksAvx2(st, in, n, blockAlign, out);
#endif
        decodeBlocksInTurn<MsStereoLayout>(st, in, n, blockAlign, out);
    }
};

}  // namespace adpcmdec_vorn
