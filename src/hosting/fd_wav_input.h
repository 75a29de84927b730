// SPDX-License-Identifier: MIT
// A file descriptor read through libadpcmdec_wav's callbacks (ADPCM_WavIO):
// how the command-line tool and the Python package read files and pipes. It
// is the operating system's side of reading, so it belongs to neither
// library; it is written here once for both.
//
// The descriptor is read directly, not through stdio, so that a pipe gives
// what it holds as soon as it holds it. A failing call's errno is kept
// inside the callback, before the reader's own work (or anything else the
// host does until the error reaches it) can overwrite errno.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "adpcmdec_wav.h"

namespace adpcmdec_hosting {

class FdWavInput {
public:
    // Asked before each read (`interrupted` false) and after a read that a
    // signal interrupted (EINTR; `interrupted` true). True stops the read,
    // which reports an error with no errno kept: the host knows its reason.
    // Without a check an interrupted read is made again.
    using StopCheck = bool (*)(void *user, bool interrupted);

    FdWavInput() = default;
    FdWavInput(const FdWavInput &) = delete;
    FdWavInput &operator=(const FdWavInput &) = delete;

    // Reads `fd` from now on (the caller keeps it and closes it). A folder is
    // refused with EISDIR. A regular file is read from its current offset,
    // which the reader sees as offset 0 (standard input may start anywhere
    // in its file), with seeking and its size; anything else (a pipe, FIFO,
    // terminal or device) forward only. Returns 0 or the errno.
    int attach(int fd, StopCheck stop = nullptr, void *stopUser = nullptr) {
        fd_ = fd;
        stop_ = stop;
        stopUser_ = stopUser;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return errno;
        if (S_ISDIR(st.st_mode)) return EISDIR;
        regular_ = false;
        if (S_ISREG(st.st_mode)) {
            const auto at = ::lseek(fd, 0, SEEK_CUR);
            regular_ = at >= 0;
            base_ = regular_ ? static_cast<uint64_t>(at) : 0;
        }
        return 0;
    }

    // The callbacks, with this object as their user pointer; seek and size
    // only for a regular file.
    ADPCM_WavIO io() {
        ADPCM_WavIO io{};
        io.read = &readCallback;
        io.seek = regular_ ? &seekCallback : nullptr;
        io.size = regular_ ? &sizeCallback : nullptr;
        io.user = this;
        return io;
    }

    bool regular() const { return regular_; }
    // Where in a regular file the reader's offset 0 lies.
    uint64_t base() const { return base_; }
    // The errno of the read or seek that failed last, 0 when none did (or a
    // StopCheck stopped it). A callback may set it while another thread
    // looks (a host that serialises the reader's calls but not this look).
    int error() const { return error_.load(std::memory_order_relaxed); }
    // The same, and forgets it.
    int takeError() { return error_.exchange(0, std::memory_order_relaxed); }
    // Where a read of a regular file found its end, counted from the offset
    // the reader sees as 0 (the file may have shrunk since the size was
    // asked); UINT64_MAX until a read finds it.
    uint64_t endedAt() const { return endedAt_; }

private:
    static size_t readCallback(void *user, void *buf, size_t n) {
        auto *self = static_cast<FdWavInput *>(user);
        if (self->stop_ != nullptr && self->stop_(self->stopUser_, false)) return kReadError;
        for (;;) {
#ifdef _WIN32
            // The Windows C runtime counts in unsigned int.
            const int got = ::read(self->fd_, buf, static_cast<unsigned>(std::min<size_t>(n, size_t{1} << 30)));
#else
            const ssize_t got = ::read(self->fd_, buf, n);
#endif
            if (got == 0 && self->regular_) {
                const auto at = ::lseek(self->fd_, 0, SEEK_CUR);
                if (at >= 0 && static_cast<uint64_t>(at) >= self->base_)
                    self->endedAt_ = static_cast<uint64_t>(at) - self->base_;
            }
            if (got >= 0) return static_cast<size_t>(got);
            if (errno != EINTR) return self->fail(errno, kReadError);
            if (self->stop_ != nullptr && self->stop_(self->stopUser_, true)) return kReadError;
        }
    }

    static int seekCallback(void *user, uint64_t offset) {
        auto *self = static_cast<FdWavInput *>(user);
        const uint64_t at = self->base_ + offset;
        if (offset > static_cast<uint64_t>(INT64_MAX) || at > static_cast<uint64_t>(INT64_MAX))
            return self->fail(EINVAL, -1);
        if (::lseek(self->fd_, static_cast<off_t>(at), SEEK_SET) < 0) return self->fail(errno, -1);
        return 0;
    }

    // Asked anew each time: a file that grows or shrinks while it is read.
    static uint64_t sizeCallback(void *user) {
        auto *self = static_cast<FdWavInput *>(user);
        struct stat st {};
        if (::fstat(self->fd_, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) < self->base_)
            return UINT64_MAX;
        return static_cast<uint64_t>(st.st_size) - self->base_;
    }

    template <class Result>
    Result fail(int e, Result result) {
        error_.store(e, std::memory_order_relaxed);
        return result;
    }

    static constexpr size_t kReadError = static_cast<size_t>(-1);

    int fd_ = -1;
    uint64_t base_ = 0;
    bool regular_ = false;
    StopCheck stop_ = nullptr;
    void *stopUser_ = nullptr;
    std::atomic<int> error_{0};
    uint64_t endedAt_ = UINT64_MAX;
};

}  // namespace adpcmdec_hosting
