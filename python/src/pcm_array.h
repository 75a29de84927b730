// SPDX-License-Identifier: MIT
// Decoded samples in a malloc'd buffer that becomes the numpy array's own
// memory, so output is never copied: it is decoded in place, shrunk to what
// was decoded and handed to numpy with a capsule that frees it.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace adpcmdec_py {

class PcmBuffer {
public:
    PcmBuffer() = default;
    explicit PcmBuffer(size_t samples) { reserve(samples); }
    PcmBuffer(const PcmBuffer &) = delete;
    PcmBuffer &operator=(const PcmBuffer &) = delete;
    ~PcmBuffer() { std::free(data_); }

    // Room for at least `samples` int16 values; keeps what is there. Safe
    // without the GIL.
    void reserve(size_t samples) {
        if (samples <= capacity_) return;
        if (samples > SIZE_MAX / sizeof(int16_t)) throw std::bad_alloc();
        void *grown = std::realloc(data_, samples * sizeof(int16_t));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<int16_t *>(grown);
        capacity_ = samples;
    }
    int16_t *data() { return data_; }
    size_t capacity() const { return capacity_; }

    // The first frames * channels samples as an int16 array of shape
    // (frames,) or (frames, channels); the buffer is given away. Needs the GIL.
    pybind11::array_t<int16_t> toArray(size_t frames, size_t channels, bool twoD) {
        const size_t samples = frames * channels;
        if (samples < capacity_) {
            // Shrinking in place; should realloc fail the larger block stays.
            if (void *shrunk = std::realloc(data_, samples ? samples * sizeof(int16_t) : 1)) {
                data_ = static_cast<int16_t *>(shrunk);
                capacity_ = samples;
            }
        }
        if (!data_) reserve(1);
        pybind11::capsule owner(data_, [](void *p) { std::free(p); });
        int16_t *data = data_;
        data_ = nullptr;
        capacity_ = 0;
        std::vector<pybind11::ssize_t> shape{static_cast<pybind11::ssize_t>(twoD ? frames : samples)};
        if (twoD) shape.push_back(static_cast<pybind11::ssize_t>(channels));
        return pybind11::array_t<int16_t>(shape, data, owner);
    }

private:
    int16_t *data_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace adpcmdec_py
