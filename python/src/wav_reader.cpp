// SPDX-License-Identifier: MIT
// Placeholder until the WAVE reader library is part of the tree.
#include "bindings.h"

namespace adpcmdec_py {
void bindWavReader(pybind11::module_ &) {}
}  // namespace adpcmdec_py
