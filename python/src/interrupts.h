// SPDX-License-Identifier: MIT
// Lets a long read, which runs without the GIL, notice a signal whose Python
// handler raises (Ctrl+C's KeyboardInterrupt): Python runs signal handlers
// only in its main thread, between bytecodes, so a read on the main thread
// takes the GIL back now and then to run them.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>

namespace adpcmdec_py {

// With the GIL, once at import: the thread that runs signal handlers.
void noteMainThread();

class InterruptCheck {
public:
    // With the GIL.
    InterruptCheck();
    InterruptCheck(const InterruptCheck &) = delete;
    InterruptCheck &operator=(const InterruptCheck &) = delete;
    ~InterruptCheck();

    // Without the GIL. Runs the pending signal handlers when the last look
    // is long enough ago (or at once with `now`, as when a system call was
    // interrupted); true when a handler raised, its exception kept. Off the
    // main thread it never looks: there is nothing to run.
    bool poll(bool now = false);
    bool interrupted() const { return error_ != nullptr; }
    // With the GIL: raises the kept exception, if any.
    void raiseIfInterrupted();

private:
    bool mainThread_;
    std::chrono::steady_clock::time_point next_;
    std::unique_ptr<pybind11::error_already_set> error_;
};

}  // namespace adpcmdec_py
