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

#include "engine/dec_state.h"
#include "engine/format_layout.h"
#include "engine/stream_bytes.h"
#include "framing/block_framing.h"
#include "msadpcm/ms_decode_nibble.h"
#include "msadpcm/ms_header.h"
#include "msadpcm/ms_in_order.h"

namespace adpcmdec_vorn {

// What the lanes of both layouts decode from and to: a 32-bit code word a
// pass, from the end of the header.
struct MsLanes {
    using Channel = MSADPCM_ChannelState;
    static constexpr auto records = &ADPCM_DecState::ms;
    static constexpr uint32_t wordBytes = 4;
};

// Two int16 in one 32-bit lane, `low` in bits 0-15 and `high` in bits 16-31.
constexpr int32_t pairLane(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// The lanes' channel records as int32 arrays, for vector loads and stores:
// sample1 in the low and sample2 in the high half of one lane (so that a
// 16-bit multiply-add forms the prediction sum, with the same 32-bit wrap as
// the scalar step), the coefficients likewise, and delta.
template <unsigned kLanes>
struct MsLaneValues {
    int32_t samples[kLanes];
    int32_t coefs[kLanes];
    int32_t delta[kLanes];

    static MsLaneValues of(const MSADPCM_ChannelState *ch) {
        MsLaneValues v;
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            v.samples[lane] = pairLane(ch[lane].sample1, ch[lane].sample2);
            v.coefs[lane] = pairLane(ch[lane].coef1, ch[lane].coef2);
            v.delta[lane] = ch[lane].delta;
        }
        return v;
    }
    // Back into the records; the coefficients do not change within a block.
    void to(MSADPCM_ChannelState *ch) const {
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            ch[lane].sample1 = static_cast<int16_t>(static_cast<uint32_t>(samples[lane]) & 0xFFFFu);
            ch[lane].sample2 = static_cast<int16_t>(static_cast<uint32_t>(samples[lane]) >> 16);
            ch[lane].delta = static_cast<uint16_t>(delta[lane]);
        }
    }
};

struct MsMonoLayout : LayoutFraming<Format::msAdpcm, 1> {
    static_assert(headerSize == 7 && headerSamples == 2 && unitSize == 1 && unitSamples == 2, "as the steps read");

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
        msMonoInOrder(st.ms[0], in, n, out);
    }

    // Two whole blocks in order, their chains side by side; the channel
    // record ends as the second block leaves it.
    static void twoBlocks(ADPCM_DecState &st, const uint8_t *in, uint32_t blockAlign, int16_t *out) {
        const uint32_t n = blockAlign - headerSize;
        int16_t *const second = out + headerSamples + n * unitSamples;
        header(st, in, st.stage);
        writeStagedHeader<MsMonoLayout>(st, out);
        MSADPCM_ChannelState first = st.ms[0];
        header(st, in + blockAlign, st.stage);
        writeStagedHeader<MsMonoLayout>(st, second);
        msMonoPairInOrder(first, st.ms[0], in + headerSize, in + blockAlign + headerSize, n, out + headerSamples,
                          second + headerSamples);
    }

    // Whole blocks in lanes: one block a lane, four bytes (eight codes) a pass.
    struct Lanes : MsLanes {
        static constexpr unsigned channels = 1;
        static constexpr uint32_t wordStart(unsigned) { return headerSize; }
    };
};

struct MsStereoLayout : LayoutFraming<Format::msAdpcm, 2> {
    static_assert(headerSize == 14 && headerSamples == 4 && unitSize == 1 && unitSamples == 2, "as the steps read");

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
        msStereoInOrder(st.ms[0], st.ms[1], in, n, out);
    }

    // Whole blocks in lanes: a lane a channel, both reading the same four
    // bytes (the left codes in the high nibbles, the right ones in the low)
    // a pass.
    struct Lanes : MsLanes {
        static constexpr unsigned channels = 2;
        static constexpr uint32_t wordStart(unsigned) { return headerSize; }
    };
};

}  // namespace adpcmdec_vorn
