// SPDX-License-Identifier: MIT
// A held view of a bytes-like object's memory (the buffer protocol), so that
// input is decoded where it lies, without a copy. While the view is held a
// bytearray cannot be resized under the decoder.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace adpcmdec_py {

class BufferView {
public:
    BufferView() = default;
    // Throws TypeError/BufferError (from Python) when obj is not a
    // contiguous bytes-like object.
    explicit BufferView(pybind11::handle obj) {
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_SIMPLE) != 0) throw pybind11::error_already_set();
        held_ = true;
    }
    BufferView(const BufferView &) = delete;
    BufferView &operator=(const BufferView &) = delete;
    ~BufferView() { release(); }

    // Needs the GIL.
    void release() {
        if (held_) PyBuffer_Release(&view_);
        held_ = false;
    }
    const uint8_t *data() const { return static_cast<const uint8_t *>(view_.buf); }
    size_t size() const { return held_ ? static_cast<size_t>(view_.len) : 0; }

private:
    Py_buffer view_{};
    bool held_ = false;
};

}  // namespace adpcmdec_py
