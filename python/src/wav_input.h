// SPDX-License-Identifier: MIT
// Where a WAVE reader takes its bytes from: a file by path (read with the
// GIL released), a bytes-like object (read in place, no copy), or a Python
// binary file object (its read/readinto and seek, with the GIL taken back
// inside each callback).
#pragma once

#include <adpcmdec_wav.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>

#include "buffer_view.h"
#include "interrupts.h"

namespace adpcmdec_py {

class WavInput {
public:
    virtual ~WavInput() = default;
    // Memory input: the bytes; callback input: null.
    virtual const BufferView *memory() const { return nullptr; }
    // Callback input: the I/O to open with.
    virtual ADPCM_WavIO io() { return ADPCM_WavIO{}; }
    // Whether the reader can know the input's size, so that the frame count
    // it reports at open is exact.
    virtual bool sizeKnown() const = 0;
    // Whether the input can go back (memory, a regular file, a file object
    // that says it can seek).
    virtual bool seekable() const = 0;
    // Where the callbacks look for signals while a call runs (null between
    // calls). Callbacks that block in the operating system stop on a signal
    // whose handler raises, returning a read error.
    void watch(InterruptCheck *check) { interrupts_ = check; }
    // After a library call, with the GIL: raises what a callback met (an
    // OSError with errno, or the file object's own exception), if anything.
    virtual void raisePending() {}
    // With the GIL: closes what this input opened itself (never a caller's
    // file object) and releases held buffers.
    virtual void close() {}

protected:
    InterruptCheck *interrupts_ = nullptr;
};

// Chooses by type: str or os.PathLike is a path; an object with the buffer
// protocol is the file's bytes; an object with a read method is a binary
// file object, read from its current position on. Throws TypeError for
// anything else, OSError when a path cannot be opened.
std::unique_ptr<WavInput> makeWavInput(pybind11::handle src);

}  // namespace adpcmdec_py
