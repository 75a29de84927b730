// SPDX-License-Identifier: MIT
#include "errors.h"

namespace py = pybind11;

namespace adpcmdec_py {
namespace {

// Owned by the module object (its attribute "Error"); this pointer only
// saves the attribute look-up and lives as long as the interpreter keeps the
// module.
PyObject *errorType = nullptr;

}  // namespace

void registerError(py::module_ &m) {
    // An Error made by hand has a code too: None.
    py::dict defaults;
    defaults["code"] = py::none();
    errorType = PyErr_NewExceptionWithDoc("adpcmdec.Error",
                                          "Raised for input that is not a decodable ADPCM WAVE stream and for refused\n"
                                          "stream descriptions. Its message is the library's; ``code`` holds the\n"
                                          "library's error code, or None.",
                                          PyExc_ValueError, defaults.ptr());
    if (!errorType) throw py::error_already_set();
    m.add_object("Error", py::reinterpret_steal<py::object>(errorType));
}

void raiseError(const std::string &message, std::optional<int32_t> code) {
    py::object type = py::reinterpret_borrow<py::object>(errorType);
    py::object error = type(message);
    error.attr("code") = code ? py::object(py::int_(*code)) : py::object(py::none());
    PyErr_SetObject(errorType, error.ptr());
    throw py::error_already_set();
}

}  // namespace adpcmdec_py
