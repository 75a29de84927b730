// SPDX-License-Identifier: MIT
// adpcmdec._adpcmdec: the compiled half of the adpcmdec package.
#include <pybind11/pybind11.h>

#include <adpcmdec_vorn.h>

#include "bindings.h"
#include "errors.h"

PYBIND11_MODULE(_adpcmdec, m) {
    m.doc() = "Exact Microsoft and IMA ADPCM decoding (libadpcmdec_vorn); use the adpcmdec package.";
    adpcmdec_py::registerError(m);
    adpcmdec_py::bindDecoder(m);
    adpcmdec_py::bindWavReader(m);
    m.attr("decoder_version") = ADPCM_GetDecVersion();
}
