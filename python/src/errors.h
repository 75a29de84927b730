// SPDX-License-Identifier: MIT
// adpcmdec.Error: a ValueError subclass carrying the library's message and,
// where there is one, its error code.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

namespace adpcmdec_py {

void registerError(pybind11::module_ &m);

// Sets adpcmdec.Error as the current exception and throws
// error_already_set, so pybind11 hands it to Python unchanged.
[[noreturn]] void raiseError(const std::string &message, std::optional<int32_t> code = std::nullopt);

}  // namespace adpcmdec_py
