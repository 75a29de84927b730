// SPDX-License-Identifier: MIT
// Where a WAVE reader takes its bytes from: a file by path (read with the
// GIL released), a bytes-like object (read in place, no copy), or a Python
// binary file object (its read/readinto and seek, with the GIL taken back
// inside each callback).
#pragma once

#include <pybind11/pybind11.h>

#include <adpcmdec_wav.h>

#include <cstdint>
#include <memory>

#include "buffer_view.h"

namespace adpcmdec_py {

class WavInput {
public:
    virtual ~WavInput() = default;
    // Memory input: the bytes; callback input: null.
    virtual const BufferView *memory() const { return nullptr; }
    // Callback input: the I/O to open with.
    virtual ADPCM_WavIO io() { return ADPCM_WavIO{}; }
    // Whether the reader can know the input's size, so that the frame count
    // it reports at open is bounded by the bytes really there.
    virtual bool sizeKnown() const = 0;
    // After a library call, with the GIL: raises what a callback met (an
    // OSError with errno, or the file object's own exception), if anything.
    virtual void raisePending() {}
    // With the GIL: closes what this input opened itself (never a caller's
    // file object) and releases held buffers.
    virtual void close() {}
};

// Chooses by type: str or os.PathLike is a path; an object with the buffer
// protocol is the file's bytes; an object with a read method is a binary
// file object, read from its current position on. Throws TypeError for
// anything else, OSError when a path cannot be opened.
std::unique_ptr<WavInput> makeWavInput(pybind11::handle src);

}  // namespace adpcmdec_py
