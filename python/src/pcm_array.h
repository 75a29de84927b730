// SPDX-License-Identifier: MIT
// Samples in a malloc'd buffer that becomes the numpy array's own memory, so
// output is never copied: it is written in place, shrunk to what was written
// and handed to numpy with a capsule that frees it.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace adpcmdec_py {

template <class T>
class SampleBuffer {
public:
    SampleBuffer() = default;
    explicit SampleBuffer(size_t samples) { reserve(samples); }
    SampleBuffer(const SampleBuffer &) = delete;
    SampleBuffer &operator=(const SampleBuffer &) = delete;
    ~SampleBuffer() { std::free(data_); }

    // Room for at least `samples` values; keeps what is there. Safe without
    // the GIL.
    void reserve(size_t samples) {
        if (samples <= capacity_) return;
        if (samples > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void *grown = std::realloc(data_, samples * sizeof(T));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<T *>(grown);
        capacity_ = samples;
        adviseHugePages(data_, samples * sizeof(T));
    }
    T *data() { return data_; }
    size_t capacity() const { return capacity_; }

    // The first frames * channels samples as an array of shape (frames,) or
    // (frames, channels); the buffer is given away. Needs the GIL.
    pybind11::array_t<T> toArray(size_t frames, size_t channels, bool twoD) {
        const size_t samples = frames * channels;
        if (samples < capacity_) {
            // Shrinking in place; should realloc fail the larger block stays.
            if (void *shrunk = std::realloc(data_, samples ? samples * sizeof(T) : 1)) {
                data_ = static_cast<T *>(shrunk);
                capacity_ = samples;
            }
        }
        if (!data_) reserve(1);
        pybind11::capsule owner(data_, [](void *p) { std::free(p); });
        T *data = data_;
        data_ = nullptr;
        capacity_ = 0;
        std::vector<pybind11::ssize_t> shape{static_cast<pybind11::ssize_t>(twoD ? frames : samples)};
        if (twoD) shape.push_back(static_cast<pybind11::ssize_t>(channels));
        return pybind11::array_t<T>(shape, data, owner);
    }

private:
    // As numpy does for its own arrays of 4 MiB and more: the kernel may back
    // them with huge pages, whose first touch costs a fraction of small
    // pages' (a 60-second stereo stream is 10 MB of int16).
    static void adviseHugePages(void *p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr size_t kPage = 4096;
        if (bytes < (size_t{1} << 22)) return;
        const auto start = (reinterpret_cast<uintptr_t>(p) + kPage - 1) / kPage * kPage;
        const auto end = (reinterpret_cast<uintptr_t>(p) + bytes) / kPage * kPage;
        if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
        (void)p;
        (void)bytes;
#endif
    }

    T *data_ = nullptr;
    size_t capacity_ = 0;
};

using PcmBuffer = SampleBuffer<int16_t>;

}  // namespace adpcmdec_py
