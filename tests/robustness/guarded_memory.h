// SPDX-License-Identifier: MIT
// Memory next to an inaccessible page, so that a read or write by even one
// byte past either end of a buffer faults at once instead of passing
// unnoticed. POSIX (mmap/mprotect) and Windows (VirtualAlloc/VirtualProtect);
// elsewhere kGuardPagesAvailable is false and the tests skip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#define ADPCMDEC_HAVE_GUARD_PAGES 1
#elif __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#define ADPCMDEC_HAVE_GUARD_PAGES 1
#else
#define ADPCMDEC_HAVE_GUARD_PAGES 0
#endif

namespace robustness {

inline constexpr bool kGuardPagesAvailable = ADPCMDEC_HAVE_GUARD_PAGES != 0;

// Which end of the buffer touches an inaccessible page.
enum class GuardAt { End, Start };

inline constexpr unsigned char kFill = 0xA5;

// `size` usable bytes, laid out as  [no access][pages][no access]  with the
// bytes either ending exactly at the second inaccessible page (GuardAt::End)
// or starting exactly after the first one (GuardAt::Start). The rest of the
// accessible pages is filled with kFill, so that a stray write that does not
// reach a guard still shows in untouchedOutside().
class GuardedBytes {
public:
    GuardedBytes(std::size_t size, GuardAt at) : size_(size) {
#if ADPCMDEC_HAVE_GUARD_PAGES && defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        pages_ = size / page_ + 1;
        length_ = (pages_ + 2) * page_;
        base_ = static_cast<unsigned char *>(VirtualAlloc(nullptr, length_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (base_ == nullptr) return;
        DWORD old = 0;
        if (!VirtualProtect(base_, page_, PAGE_NOACCESS, &old) ||
            !VirtualProtect(base_ + (pages_ + 1) * page_, page_, PAGE_NOACCESS, &old))
            return;
        std::memset(base_ + page_, kFill, pages_ * page_);
        data_ = at == GuardAt::End ? base_ + (pages_ + 1) * page_ - size : base_ + page_;
#elif ADPCMDEC_HAVE_GUARD_PAGES
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        pages_ = size / page_ + 1;
        length_ = (pages_ + 2) * page_;
        void *map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        base_ = static_cast<unsigned char *>(map);
        if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(base_ + (pages_ + 1) * page_, page_, PROT_NONE) != 0)
            return;
        std::memset(base_ + page_, kFill, pages_ * page_);
        data_ = at == GuardAt::End ? base_ + (pages_ + 1) * page_ - size : base_ + page_;
#else
        (void)at;
#endif
    }
    ~GuardedBytes() {
#if ADPCMDEC_HAVE_GUARD_PAGES && defined(_WIN32)
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
#elif ADPCMDEC_HAVE_GUARD_PAGES
        if (base_ != nullptr) munmap(base_, length_);
#endif
    }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    bool ok() const { return data_ != nullptr; }
    unsigned char *data() const { return data_; }
    std::size_t size() const { return size_; }

    // Whether every accessible byte outside [data, data + size) still holds
    // kFill.
    bool untouchedOutside() const {
        const unsigned char *first = base_ + page_;
        const unsigned char *last = base_ + (pages_ + 1) * page_;
        for (const unsigned char *p = first; p < last; ++p)
            if ((p < data_ || p >= data_ + size_) && *p != kFill) return false;
        return true;
    }

private:
    std::size_t size_;
    std::size_t page_ = 0;
    std::size_t pages_ = 0;
    std::size_t length_ = 0;
    unsigned char *base_ = nullptr;
    unsigned char *data_ = nullptr;
};

}  // namespace robustness
