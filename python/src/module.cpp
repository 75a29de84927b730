// SPDX-License-Identifier: MIT
// adpcmdec._adpcmdec: the compiled half of the adpcmdec package.
#include <adpcmdec_vorn.h>
#include <pybind11/pybind11.h>

#include <string>

#include "bindings.h"
#include "errors.h"
#include "interrupts.h"

PYBIND11_MODULE(_adpcmdec, m) {
    m.doc() = "Exact Microsoft and IMA ADPCM decoding (libadpcmdec_vorn); use the adpcmdec package.";
    adpcmdec_py::noteMainThread();
    adpcmdec_py::registerError(m);
    adpcmdec_py::bindDecoder(m);
    adpcmdec_py::bindWavReader(m);
    adpcmdec_py::bindBenchLoop(m);
    m.attr("decoder_version") = ADPCM_GetDecVersion();
    // The release of the library sources this module is built from; the
    // package's version.
    m.attr("library_version") = std::to_string(ADPCMDEC_VERSION_MAJOR) + "." + std::to_string(ADPCMDEC_VERSION_MINOR) +
                                "." + std::to_string(ADPCMDEC_VERSION_PATCH);
}
