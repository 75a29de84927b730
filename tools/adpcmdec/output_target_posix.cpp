// SPDX-License-Identifier: MIT
// POSIX implementation of output_target.h.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "output_target.h"

namespace adpcmdec_tool {
namespace {

namespace fs = std::filesystem;

constexpr char kTempPattern[] = ".adpcmdec-XXXXXX";

mode_t newFileMode = 0644;

// Temporary files that exist right now, for the signal handler to remove:
// fixed slots that a handler may read without locks. A slot is Live from
// the moment its file exists under that name until it is renamed or
// removed: a thread creates the file with the guarded signals blocked, and
// a handler running on another thread first stops new creations and waits
// for those under way (a lock-free handshake on `dying` and `creating`), so
// that no file is made where the handler has already looked.
enum SlotState : int { Free, Claimed, Live };
struct TempSlot {
    std::atomic<int> state{Free};
    char path[4096];
};
constexpr std::size_t kTempSlots = 1040;  // one per job, and some
TempSlot tempSlots[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
std::atomic<bool> dying{false};
std::atomic<int> creating{0};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

std::string systemText(int err) { return std::strerror(err); }

fs::path folderOf(const std::string &path) {
    fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

TempSlot *claimSlot() {
    for (TempSlot &slot : tempSlots) {
        int expected = Free;
        if (slot.state.compare_exchange_strong(expected, Claimed)) return &slot;
    }
    return nullptr;
}

// Which slot holds which temporary file, for the threads that own them;
// the handler never looks here.
std::mutex ownersLock;
std::map<std::string, TempSlot *> owners;

void releaseSlot(const std::string &tempPath) {
    std::lock_guard<std::mutex> hold(ownersLock);
    const auto it = owners.find(tempPath);
    if (it == owners.end()) return;
    it->second->state.store(Free);
    owners.erase(it);
}

const int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t guardedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kGuardedSignals) sigaddset(&set, sig);
    return set;
}

// Removes the live temporary files and dies of the same signal, so that
// the caller sees what it sent. Only async-signal-safe calls. The creations
// it waits for run on other threads (the guarded signals are blocked on a
// thread while it creates) and take no lock. The signal raised again stays
// blocked until the handler returns to the code it interrupted, which runs
// on until the process ends: errno is kept for it.
extern "C" void removeTempsAndDie(int sig) {
    const int savedErrno = errno;
    dying.store(true);
    while (creating.load() != 0) {
    }
    for (TempSlot &slot : tempSlots)
        if (slot.state.load() == Live) ::unlink(slot.path);
    std::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = savedErrno;
}

// Blocks the guarded signals on this thread while a temporary file is made
// and registered, and keeps the handler from looking at the slots meanwhile.
class CreationGuard {
public:
    CreationGuard() {
        const sigset_t set = guardedSet();
        ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
        creating.fetch_add(1);
        if (dying.load()) {
            // A handler is removing the files and about to end the process.
            creating.fetch_sub(1);
            ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
            for (;;) ::pause();
        }
    }
    ~CreationGuard() {
        creating.fetch_sub(1);
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    CreationGuard(const CreationGuard &) = delete;
    CreationGuard &operator=(const CreationGuard &) = delete;

private:
    sigset_t saved_;
};

}  // namespace

void installProcessGuards() {
    std::signal(SIGPIPE, SIG_IGN);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    newFileMode = static_cast<mode_t>(0666 & ~mask);
    for (int sig : kGuardedSignals) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = removeTempsAndDie;
        sigemptyset(&act.sa_mask);
        for (int other : kGuardedSignals) sigaddset(&act.sa_mask, other);
        ::sigaction(sig, &act, nullptr);
    }
}

bool resolveDestination(const std::string &path, Destination &out, std::string &error) {
    out = Destination{};
    // A device, FIFO or socket, reached through links or not, is opened by
    // the name given: links such as /dev/stdout -> /proc/self/fd/1 -> a pipe
    // only resolve that way.
    struct stat followed {};
    if (::stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
        out.kind = DestinationKind::Stream;
        out.path = path;
        return true;
    }
    std::string p = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = systemText(errno);
                return false;
            }
            out.kind = DestinationKind::Missing;
            out.path = p;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40) {
                error = systemText(ELOOP);
                return false;
            }
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
            const ssize_t n = ::readlink(p.c_str(), target.data(), target.size() - 1);
            if (n < 0) {
                error = systemText(errno);
                return false;
            }
            const fs::path link(std::string(target.data(), static_cast<std::size_t>(n)));
            p = (link.is_absolute() ? link : folderOf(p) / link).string();
            continue;
        }
        out.path = p;
        if (S_ISDIR(st.st_mode)) {
            error = systemText(EISDIR);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            out.kind = DestinationKind::Stream;
            return true;
        }
        // The test open() would make: root may write a read-only file, as it
        // may with sox or ffmpeg; anyone else is refused.
        if (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0) {
            error = systemText(errno);
            return false;
        }
        out.kind = DestinationKind::Regular;
        out.mode = static_cast<unsigned>(st.st_mode & 07777);
        out.uid = static_cast<long long>(st.st_uid);
        out.gid = static_cast<long long>(st.st_gid);
        return true;
    }
}

int createTempFor(const Destination &dest, std::string &tempPath, std::string &error) {
    // In the destination's folder, so that the final rename stays on one
    // file system and is atomic; a short name of its own, so that every name
    // the file system takes for the destination works.
    const std::string pattern = (folderOf(dest.path) / kTempPattern).string();
    if (pattern.size() >= sizeof tempSlots[0].path) {
        error = systemText(ENAMETOOLONG);
        return -1;
    }
    TempSlot *slot = nullptr;
    int fd = -1;
    {
        const CreationGuard guard;
        slot = claimSlot();
        if (slot == nullptr) {
            error = "too many temporary files at once";
            return -1;
        }
        // mkstemp fills in the name where the handler looks.
        std::memcpy(slot->path, pattern.c_str(), pattern.size() + 1);
        fd = ::mkstemp(slot->path);
        if (fd < 0) {
            error = systemText(errno);
            slot->state.store(Free);
            return -1;
        }
        slot->state.store(Live);
    }
    tempPath = slot->path;
    {
        std::lock_guard<std::mutex> hold(ownersLock);
        owners[tempPath] = slot;
    }
    if (dest.kind == DestinationKind::Regular) {
        // The owner first: changing it clears set-id bits that fchmod restores.
        // A process that may not give the file away keeps what it can.
        if (::fchown(fd, static_cast<uid_t>(dest.uid), static_cast<gid_t>(dest.gid)) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(dest.gid));
        ::fchmod(fd, static_cast<mode_t>(dest.mode));
    } else {
        ::fchmod(fd, newFileMode);  // mkstemp's 0600 is not what a new file gets
    }
    return fd;
}

int openStreamDestination(const Destination &dest, std::string &error) {
    const int fd = ::open(dest.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) error = systemText(errno);
    return fd;
}

bool replaceWithTemp(const std::string &tempPath, const std::string &destPath, std::string &error) {
    if (::rename(tempPath.c_str(), destPath.c_str()) != 0) {
        error = systemText(errno);
        return false;
    }
    // A signal in between finds the name gone: nothing to remove.
    releaseSlot(tempPath);
    return true;
}

PlaceResult placeTempIfAbsent(const std::string &tempPath, const std::string &destPath, std::string &error) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, destPath.c_str(), RENAME_NOREPLACE) == 0) {
        releaseSlot(tempPath);
        return PlaceResult::Placed;
    }
    if (errno == EEXIST) return PlaceResult::Exists;
    if (errno != EINVAL && errno != ENOSYS) {
        error = systemText(errno);
        return PlaceResult::Failed;
    }
#endif
    // Where the file system cannot rename without replacing: a hard link
    // under the destination's name is made only if the name is free.
    if (::link(tempPath.c_str(), destPath.c_str()) != 0) {
        if (errno == EEXIST) return PlaceResult::Exists;
        error = systemText(errno);
        return PlaceResult::Failed;
    }
    std::string ignored;
    removeTemp(tempPath, ignored);
    return PlaceResult::Placed;
}

bool removeTemp(const std::string &tempPath, std::string &error) {
    const bool removed = ::unlink(tempPath.c_str()) == 0 || errno == ENOENT;
    if (!removed) error = systemText(errno);
    releaseSlot(tempPath);
    return removed;
}

namespace {

// Writes all `n` bytes through `writeSome(p, n, done)` (one write(2)-like call
// at `done` bytes in), retrying after signals and short writes.
template <class WriteSome>
bool writeFully(const void *data, std::size_t n, std::string &error, WriteSome writeSome) {
    const auto *p = static_cast<const unsigned char *>(data);
    uint64_t done = 0;
    while (n > 0) {
        const ssize_t wrote = writeSome(p, n, done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            error = systemText(errno);
            return false;
        }
        if (wrote == 0) {
            error = systemText(EIO);
            return false;
        }
        p += wrote;
        done += static_cast<uint64_t>(wrote);
        n -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

bool writeAll(int fd, const void *data, std::size_t n, std::string &error) {
    return writeFully(data, n, error,
                      [fd](const unsigned char *p, std::size_t k, uint64_t) { return ::write(fd, p, k); });
}

bool writeAllAt(int fd, uint64_t offset, const void *data, std::size_t n, std::string &error) {
    return writeFully(data, n, error, [fd, offset](const unsigned char *p, std::size_t k, uint64_t done) {
        return ::pwrite(fd, p, k, static_cast<off_t>(offset + done));
    });
}

bool closeFd(int fd, std::string &error) {
    if (::close(fd) != 0 && errno != EINTR) {
        error = systemText(errno);
        return false;
    }
    return true;
}

bool syncFd(int fd, std::string &error) {
    if (::fsync(fd) != 0 && errno != EINVAL) {  // EINVAL: a file that cannot be synced
        error = systemText(errno);
        return false;
    }
    return true;
}

DescriptorFacts describeDescriptor(int fd) {
    DescriptorFacts facts;
    struct stat st {};
    facts.regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int flags = ::fcntl(fd, F_GETFL);
    facts.appending = flags >= 0 && (flags & O_APPEND) != 0;
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos >= 0) facts.offset = static_cast<uint64_t>(pos);
    return facts;
}

bool sameFile(const std::string &a, const std::string &b) {
    if (a == "-" || b == "-") return false;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::optional<std::string> fileIdentity(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string outputIdentity(const std::string &path) {
    if (std::optional<std::string> id = fileIdentity(path)) return *id;
    Destination dest;
    std::string error;
    if (!resolveDestination(path, dest, error)) return "path " + path;  // its decode says what is wrong
    std::error_code failed;
    const fs::path real = fs::weakly_canonical(dest.path, failed);
    return "new " + (failed ? dest.path : real.string());
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool isDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace adpcmdec_tool
