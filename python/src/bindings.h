// SPDX-License-Identifier: MIT
// The parts of the adpcmdec._adpcmdec module, one registration each.
#pragma once

#include <pybind11/pybind11.h>

namespace adpcmdec_py {

void bindDecoder(pybind11::module_ &m);
void bindWavReader(pybind11::module_ &m);
void bindBenchLoop(pybind11::module_ &m);

}  // namespace adpcmdec_py
