// SPDX-License-Identifier: MIT
#include "interrupts.h"

#include <pythread.h>

#include <atomic>

namespace py = pybind11;

namespace adpcmdec_py {
namespace {

// Set once at import; read by every read's check.
std::atomic<unsigned long> mainThreadId{0};

// How often a read on the main thread looks for signals: well within the
// tenth of a second a user waits for Ctrl+C, at a cost the decoding does not
// feel (taking the GIL back is a few microseconds).
constexpr std::chrono::milliseconds kPollInterval{20};

}  // namespace

void noteMainThread() {
    const py::object main = py::module_::import("threading").attr("main_thread")();
    mainThreadId = main.attr("ident").cast<unsigned long>();
}

InterruptCheck::InterruptCheck()
    : mainThread_(PyThread_get_thread_ident() == mainThreadId.load()),
      next_(std::chrono::steady_clock::now() + kPollInterval) {}

InterruptCheck::~InterruptCheck() = default;

bool InterruptCheck::poll(bool now) {
    if (error_) return true;
    if (!mainThread_) return false;
    const auto t = std::chrono::steady_clock::now();
    if (!now && t < next_) return false;
    next_ = t + kPollInterval;
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() == 0) return false;
    error_ = std::make_unique<py::error_already_set>();
    return true;
}

void InterruptCheck::raiseIfInterrupted() {
    if (!error_) return;
    py::error_already_set e = std::move(*error_);
    error_.reset();
    throw e;
}

}  // namespace adpcmdec_py
