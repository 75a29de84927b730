// SPDX-License-Identifier: MIT
// Block layouts of IMA/DVI ADPCM for the block walker.
//
// Mono block:   sample(2) index(1) reserved(1), then data bytes, low nibble
//               first.
// Stereo block: the mono header for left, then for right (8 bytes), then
//               8-byte units: 4 bytes of left codes, 4 bytes of right codes,
//               each low nibble first.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/channel_states.h"
#include "engine/compact_build.h"
#include "engine/dec_state.h"
#include "engine/format_layout.h"
#include "engine/stream_bytes.h"
#include "framing/block_framing.h"
#include "imaadpcm/dvi_decode_nibble.h"
#include "imaadpcm/dvi_in_order.h"

namespace adpcmdec_vorn {

inline int16_t dviStartChannel(DviADPCM_ChannelState &ch, const uint8_t *in) {
    const int16_t first = readS16le(in);
    ch.sample = first;
    ch.index = in[2];  // kept as is; an index above 88 acts as 88 at use
    return first;
}

// What the lanes of both layouts decode from and to.
struct DviLanes {
    using Channel = DviADPCM_ChannelState;
    static constexpr auto records = &ADPCM_DecState::dvi;
};

// The lanes' channel records as int32 arrays, for vector loads and stores.
template <unsigned kLanes>
struct DviLaneValues {
    int32_t index[kLanes];  // as stored: unclamped
    int32_t sample[kLanes];

    static DviLaneValues of(const DviADPCM_ChannelState *ch) {
        DviLaneValues v;
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            v.index[lane] = ch[lane].index;
            v.sample[lane] = ch[lane].sample;
        }
        return v;
    }
    void to(DviADPCM_ChannelState *ch) const {
        for (unsigned lane = 0; lane < kLanes; ++lane) ch[lane] = {index[lane], sample[lane]};
    }
};

struct DviMonoLayout : LayoutFraming<Format::imaAdpcm, 1> {
    static_assert(headerSize == 4 && headerSamples == 1 && unitSize == 1 && unitSamples == 2, "as the steps read");

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[0] = dviStartChannel(st.dvi[0], in);
    }

    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        DviADPCM_ChannelState &ch = st.dvi[0];
        stage[1] = DviADPCM_DecodeNibble(ch, lowNibble(in[0]));
        stage[0] = DviADPCM_DecodeNibble(ch, highNibble(in[0]));
    }

    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        dviMonoInOrder(st.dvi[0], in, n, out);
    }

#if !ADPCMDEC_COMPACT
    // Two whole blocks in order, their chains side by side; the channel
    // record ends as the second block leaves it. (Not in the compact build,
    // which decodes one block after the other in less code.)
    static void twoBlocks(ADPCM_DecState &st, const uint8_t *in, uint32_t blockAlign, int16_t *out) {
        const uint32_t n = blockAlign - headerSize;
        int16_t *const second = out + headerSamples + n * unitSamples;
        header(st, in, st.stage);
        writeStagedHeader<DviMonoLayout>(st, out);
        DviADPCM_ChannelState first = st.dvi[0];
        header(st, in + blockAlign, st.stage);
        writeStagedHeader<DviMonoLayout>(st, second);
        dviMonoPairInOrder(first, st.dvi[0], in + headerSize, in + blockAlign + headerSize, n, out + headerSamples,
                           second + headerSamples);
    }
#endif

    // Whole blocks in lanes: one block a lane, four bytes (eight codes) a pass.
    struct Lanes : DviLanes {
        static constexpr unsigned channels = 1;
        static constexpr uint32_t wordBytes = 4;
        static constexpr uint32_t wordStart(unsigned) { return headerSize; }
    };
};

struct DviStereoLayout : LayoutFraming<Format::imaAdpcm, 2> {
    static_assert(headerSize == 8 && headerSamples == 2 && unitSize == 8 && unitSamples == 16, "as the steps read");

    static void header(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        stage[1] = dviStartChannel(st.dvi[0], in);
        stage[0] = dviStartChannel(st.dvi[1], in + 4);
    }

    // The k-th left sample goes to slot 15 - 2k, the k-th right one to
    // 14 - 2k, so the write-out interleaves L0 R0 L1 R1 ... L7 R7.
    static void unit(ADPCM_DecState &st, const uint8_t *in, int16_t *stage) {
        decodeChannel(st.dvi[0], in, stage + 1);
        decodeChannel(st.dvi[1], in + 4, stage);
    }

    // Output k of a unit is slot 15 - k of the staged order: left samples at
    // even positions, right at odd ones.
    static void units(ADPCM_DecState &st, const uint8_t *in, uint32_t n, int16_t *out) {
        dviStereoInOrder(st.dvi[0], st.dvi[1], in, n, out);
    }

    // Whole blocks in lanes: a lane a channel, one unit (a word of codes for
    // each channel: four bytes of left codes, then four of right) a pass.
    struct Lanes : DviLanes {
        static constexpr unsigned channels = 2;
        static constexpr uint32_t wordBytes = unitSize;
        static constexpr uint32_t wordStart(unsigned channel) { return headerSize + 4 * channel; }
    };

private:
    static void decodeChannel(DviADPCM_ChannelState &ch, const uint8_t *codes, int16_t *slots) {
        ADPCMDEC_UNROLL_UNIT
        for (unsigned b = 0; b < 4; ++b) {
            slots[14 - 4 * b] = DviADPCM_DecodeNibble(ch, lowNibble(codes[b]));
            slots[12 - 4 * b] = DviADPCM_DecodeNibble(ch, highNibble(codes[b]));
        }
    }
};

}  // namespace adpcmdec_vorn
