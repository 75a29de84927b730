// SPDX-License-Identifier: MIT
// The x86 lane-group driver and the register operations its kernels are
// written with, once for every width. The target's lanes header
// (sse41_lanes.h, avx2_lanes.h) includes this text between its begin and
// end headers, after its Width: the few operations that each width does its
// own way. Everything here then exists once per target, in the target's
// namespace and with its target attribute on every function, so that no
// vector type crosses a function compiled for another target and no
// template is shared between targets.
//
// Lanes are 32 bits; a wider register is 128-bit parts of four lanes each
// (the unpack and shuffle instructions work within each part), so what is
// said of four lanes below holds for each part.
//
// No include guard: included once per target.
#include <utility>

#if ADPCMDEC_X86_BUILT
namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET {

struct Vec : Width {
    using Reg = ADPCMDEC_X86_REG;
    static constexpr unsigned kLanes = sizeof(Reg) / sizeof(int32_t);

    ADPCMDEC_LANE_FN static Reg loadInts(const int32_t *v) {
        return ADPCMDEC_X86_SI(loadu)(reinterpret_cast<const Reg *>(v));
    }
    ADPCMDEC_LANE_FN static void storeInts(int32_t *v, Reg x) {
        ADPCMDEC_X86_SI(storeu)(reinterpret_cast<Reg *>(v), x);
    }
    ADPCMDEC_LANE_FN static Reg set1(int32_t v) { return ADPCMDEC_X86(set1_epi32)(v); }

    ADPCMDEC_LANE_FN static Reg add(Reg a, Reg b) { return ADPCMDEC_X86(add_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg sub(Reg a, Reg b) { return ADPCMDEC_X86(sub_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg mul(Reg a, Reg b) { return ADPCMDEC_X86(mullo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg max(Reg a, Reg b) { return ADPCMDEC_X86(max_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg min(Reg a, Reg b) { return ADPCMDEC_X86(min_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg clamp(Reg v, int32_t low, int32_t high) { return min(max(v, set1(low)), set1(high)); }
    ADPCMDEC_LANE_FN static Reg bitAnd(Reg a, Reg b) { return ADPCMDEC_X86_SI(and)(a, b); }
    ADPCMDEC_LANE_FN static Reg bitOr(Reg a, Reg b) { return ADPCMDEC_X86_SI(or)(a, b); }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftLeft(Reg a) {
        return ADPCMDEC_X86(slli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRight(Reg a) {
        return ADPCMDEC_X86(srli_epi32)(a, n);
    }
    template <int n>
    ADPCMDEC_LANE_FN static Reg shiftRightSigned(Reg a) {
        return ADPCMDEC_X86(srai_epi32)(a, n);
    }
    // The low 16 bits of each lane times those of `b`, plus the high ones'
    // product (pmaddwd), wrapping at 32 bits.
    ADPCMDEC_LANE_FN static Reg mulAddPairs(Reg a, Reg b) { return ADPCMDEC_X86(madd_epi16)(a, b); }
    // Per four lanes: a's lanes saturated to int16 in words 0-3, b's in 4-7.
    ADPCMDEC_LANE_FN static Reg packSaturated(Reg a, Reg b) { return ADPCMDEC_X86(packs_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow16(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh16(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi16)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow32(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh32(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi32)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackLow64(Reg a, Reg b) { return ADPCMDEC_X86(unpacklo_epi64)(a, b); }
    ADPCMDEC_LANE_FN static Reg unpackHigh64(Reg a, Reg b) { return ADPCMDEC_X86(unpackhi_epi64)(a, b); }

    // Writes r's 128-bit parts (Width's part<p>): part p to out[p * stride]
    // + at.
    ADPCMDEC_LANE_FN static void storeParts(Reg r, int16_t *const *out, unsigned stride, unsigned at = 0) {
        storePartsOf(r, out, stride, at, std::make_integer_sequence<unsigned, kLanes / 4>());
    }
    template <unsigned... p>
    ADPCMDEC_LANE_FN static void storePartsOf(Reg r, int16_t *const *out, unsigned stride, unsigned at,
                                              std::integer_sequence<unsigned, p...>) {
        (_mm_storeu_si128(reinterpret_cast<__m128i *>(out[p * stride] + at), Width::template part<p>(r)), ...);
    }
    // Per 128 bits, byte k of `table` for each byte index k (0 for an index
    // with bit 7 set; pshufb).
    ADPCMDEC_LANE_FN static Reg lookUpBytes(Reg table, Reg index) { return ADPCMDEC_X86(shuffle_epi8)(table, index); }

    // The 4-bit code at bit `shift` of each lane's word, 0..15. (As a signed
    // number, -8..7, it is Width's signedCode.)
    template <int shift>
    ADPCMDEC_LANE_FN static Reg nibble(Reg words) {
        if constexpr (shift == 28) return shiftRight<28>(words);
        return bitAnd(shiftRight<shift>(words), set1(15));
    }

    // One code word a lane, `step` bytes after each lane's first (x86 is
    // little-endian, as the stream is). Scalar loads: on current processors
    // faster than a gather.
    ADPCMDEC_LANE_FN static Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        int32_t w[kLanes];
        for (unsigned lane = 0; lane < kLanes; ++lane) std::memcpy(&w[lane], in + at[lane] + step, sizeof w[lane]);
        return fromInts(w);
    }
};

// Two steps' samples, each packed by packSaturated into words 0-3 (of each
// part), side by side: the first step's in words 0-3, the second's in 4-7.
ADPCMDEC_LANE_FN Vec::Reg joinSteps(Vec::Reg first, Vec::Reg second) { return Vec::unpackLow64(first, second); }

// Eight steps of the mono lanes, as four joinSteps pairs, to eight
// consecutive samples at each lane's output: per four lanes an 8 x 4 ->
// 4 x 8 transpose of 16-bit elements.
ADPCMDEC_LANE_FN void storeMonoSteps(Vec::Reg p01, Vec::Reg p23, Vec::Reg p45, Vec::Reg p67, int16_t *const *out) {
    const Vec::Reg t0 = Vec::unpackLow16(p01, p23), t1 = Vec::unpackHigh16(p01, p23);
    const Vec::Reg t2 = Vec::unpackLow16(p45, p67), t3 = Vec::unpackHigh16(p45, p67);
    const Vec::Reg u0 = Vec::unpackLow16(t0, t1), u1 = Vec::unpackHigh16(t0, t1);
    const Vec::Reg u2 = Vec::unpackLow16(t2, t3), u3 = Vec::unpackHigh16(t2, t3);
    Vec::storeParts(Vec::unpackLow64(u0, u2), out + 0, 4);
    Vec::storeParts(Vec::unpackHigh64(u0, u2), out + 1, 4);
    Vec::storeParts(Vec::unpackLow64(u1, u3), out + 2, 4);
    Vec::storeParts(Vec::unpackHigh64(u1, u3), out + 3, 4);
}

// Four steps of the stereo blocks (left, right lane pairs), as two joinSteps
// pairs, to eight interleaved samples `at` samples past each block's output.
// After packing each left-right pair is one 32-bit element.
ADPCMDEC_LANE_FN void storeStereoSteps(Vec::Reg p01, Vec::Reg p23, int16_t *const *out, unsigned at = 0) {
    const Vec::Reg t0 = Vec::unpackLow32(p01, p23), t1 = Vec::unpackHigh32(p01, p23);
    Vec::storeParts(Vec::unpackLow32(t0, t1), out + 0, 2, at);
    Vec::storeParts(Vec::unpackHigh32(t0, t1), out + 1, 2, at);
}

// What every kernel of a layout in these lanes has.
template <class Layout_>
struct LaneKernel {
    using Layout = Layout_;
    static constexpr unsigned kLanes = Vec::kLanes;

    ADPCMDEC_LANE_FN static Vec::Reg loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return Vec::loadWords(in, at, step);
    }
    // Where the width has it.
    template <class V = Vec>
    ADPCMDEC_LANE_FN static auto loadFourWords(const uint8_t *in, const uint32_t *at, uint32_t step,
                                               typename V::Reg (&w)[4]) -> decltype(V::loadFourWords(in, at, step, w)) {
        return V::loadFourWords(in, at, step, w);
    }
};

// The driver of a kernel, whose members are:
//   Layout, kLanes
//   State                    the lanes' channel state in registers
//   load(ch), store(v, ch)   from and to the lanes' channel records
//   loadWords(in, at, step)  each lane's code word `step` bytes after its first
//   decode(v, words, out)    one word a lane to its samples at the blocks'
//                            `out` pointers, as the layout orders them
// Where the width loads four words a lane at once (Width's
// loadFourWords), the driver takes whole blocks four words at a time.
template <class Kernel>
concept TakesFourWords = requires(const uint8_t *in, const uint32_t *at, Vec::Reg (&w)[4], typename Kernel::State &v,
                                  int16_t *const *out) {
    Kernel::loadFourWords(in, at, 0u, w);
    Kernel::decode(v, w[0], out);
};

template <class Kernel>
struct LaneDriver {
    using Layout = typename Kernel::Layout;
    using Lanes = typename Layout::Lanes;
    static constexpr unsigned kLanes = Kernel::kLanes;

    ADPCMDEC_LANE_TARGET static void run(typename Lanes::Channel (&ch)[kLanes], const uint8_t *in,
                                         const LaneOffsets<kLanes> &lo, uint32_t words,
                                         int16_t *(&out)[kLanes / Lanes::channels]) {
        typename Kernel::State v = Kernel::load(ch);
        uint32_t w = 0;
        if constexpr (TakesFourWords<Kernel>) {
            for (; w + 4 <= words; w += 4) {
                Vec::Reg group[4];
                Kernel::loadFourWords(in, lo.at, Lanes::wordBytes * w, group);
                for (const Vec::Reg &word : group) {
                    Kernel::decode(v, word, out);
                    for (auto &p : out) p += kWordSamples<Layout>;
                }
            }
        }
        for (; w < words; ++w) {
            Kernel::decode(v, Kernel::loadWords(in, lo.at, Lanes::wordBytes * w), out);
            for (auto &p : out) p += kWordSamples<Layout>;
        }
        Kernel::store(v, ch);
    }
};

// Two groups of one kernel side by side, as one group of twice the lanes
// (the first kHalf lanes in the first group): where one group's step waits
// on its serial chain or its lookups, the other group's fills the wait.
template <class Group_>
struct TwoGroups {
    using Group = Group_;
    using Layout = typename Group::Layout;
    using Channel = typename Layout::Lanes::Channel;
    static constexpr unsigned kHalf = Group::kLanes;
    static constexpr unsigned kLanes = 2 * kHalf;
    using Word = decltype(Group::loadWords(nullptr, nullptr, 0));
    struct State {
        typename Group::State low, high;
    };
    struct Words {
        Word low, high;
    };

    ADPCMDEC_LANE_FN static State load(const Channel *ch) { return {Group::load(ch), Group::load(ch + kHalf)}; }
    ADPCMDEC_LANE_FN static void store(const State &v, Channel *ch) {
        Group::store(v.low, ch);
        Group::store(v.high, ch + kHalf);
    }
    ADPCMDEC_LANE_FN static Words loadWords(const uint8_t *in, const uint32_t *at, uint32_t step) {
        return {Group::loadWords(in, at, step), Group::loadWords(in, at + kHalf, step)};
    }
    ADPCMDEC_LANE_FN static void decode(State &v, const Words &w, int16_t *const *out) {
        Group::decode(v.low, w.low, out);
        Group::decode(v.high, w.high, out + kHalf / Layout::Lanes::channels);
    }
};

}  // namespace adpcmdec_vorn::ADPCMDEC_X86_TARGET
#endif
