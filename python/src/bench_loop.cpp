// SPDX-License-Identifier: MIT
// adpcmdec._adpcmdec.c_read_loop: the loop a C host runs over the WAVE
// reader, for python/bench to measure read() against: open, then requests of
// `request_frames` into one reused buffer until the end, without the GIL and
// with nothing handed to Python.
#include <adpcmdec_wav.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "wav_input.h"

namespace py = pybind11;

namespace adpcmdec_py {
namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

uint64_t cReadLoop(py::handle src, size_t requestFrames) {
    if (requestFrames == 0) throw py::value_error("request_frames must be positive");
    std::unique_ptr<WavInput> input = makeWavInput(src);
    std::unique_ptr<void, FreeDeleter> mem(std::aligned_alloc(16, (ADPCM_WavGetReaderSize() + 15u) / 16u * 16u));
    if (!mem) throw std::bad_alloc();
    ADPCM_WavIO io = input->io();
    uint64_t frames = 0;
    int32_t error = ADPCM_WAV_OK;
    {
        py::gil_scoped_release unlocked;
        ADPCM_WavReader *r = nullptr;
        if (const BufferView *m = input->memory())
            r = ADPCM_WavOpenMemory(mem.get(), m->data(), m->size(), nullptr, &error);
        else
            r = ADPCM_WavOpen(mem.get(), &io, nullptr, &error);
        if (r) {
            std::vector<int16_t> pcm(requestFrames * 2);
            for (;;) {
                const size_t got = ADPCM_WavReadFrames(r, pcm.data(), requestFrames);
                frames += got;
                if (got < requestFrames) break;
            }
            error = ADPCM_WavLastError(r);
        }
    }
    input->close();
    input->raisePending();
    if (error != ADPCM_WAV_OK) raiseError(ADPCM_WavErrorText(error), error);
    return frames;
}

}  // namespace

void bindBenchLoop(py::module_ &m) {
    m.def("c_read_loop", &cReadLoop, py::arg("src"), py::arg("request_frames") = 4096,
          "Reads src to the end as a C host's loop does (for the benchmark); returns the frames.");
}

}  // namespace adpcmdec_py
