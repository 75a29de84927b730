// SPDX-License-Identifier: MIT
// The sample types a read can give and how the decoder's 16-bit samples
// become them, with the scaling of libsndfile (and so of soundfile): float =
// s / 32768, int32 = s << 16. Every 16-bit sample is exact in each of them,
// so equal to what those give for the same samples, and the way back (for
// frames held over after an interrupted read) is exact too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace adpcmdec_py {

enum class SampleKind : int { Int16 = 0, Int32 = 1, Float32 = 2, Float64 = 3 };

template <class T>
inline T fromPcm(int16_t s) {
    if constexpr (std::is_same_v<T, int16_t>) {
        return s;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return static_cast<int32_t>(s) * 65536;
    } else if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(s) / 32768.0f;
    } else {
        static_assert(std::is_same_v<T, double>);
        return static_cast<double>(s) / 32768.0;
    }
}

template <class T>
inline int16_t toPcm(T v) {
    if constexpr (std::is_same_v<T, int16_t>) {
        return v;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return static_cast<int16_t>(v >> 16);
    } else {
        return static_cast<int16_t>(v * static_cast<T>(32768));
    }
}

template <class T>
inline void fromPcm(const int16_t *in, T *out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = fromPcm<T>(in[i]);
}

template <class T>
inline void toPcm(const T *in, int16_t *out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = toPcm<T>(in[i]);
}

}  // namespace adpcmdec_py
