// SPDX-License-Identifier: MIT
// Windows implementation of output_target.h. Descriptors are C runtime
// descriptors over Win32 handles, and every write goes to the handle itself,
// so no text-mode translation can touch the PCM. Paths are the narrow
// (ANSI code page) strings that main() and fopen() see.
#include "output_target.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace adpcmdec_tool {
namespace {

// Temporary files that exist right now, for the console handler to remove.
// Once it has removed them, no thread makes another (`stopping`).
std::mutex tempLock;
std::vector<std::string> liveTemps;
bool stopping = false;

// The texts a POSIX build prints for the same failures, so that messages
// read alike on both systems; other codes get the system's own text.
std::string systemText(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::strerror(EACCES);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::strerror(EEXIST);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::strerror(ENOSPC);
        case ERROR_DIRECTORY:
            return std::strerror(ENOTDIR);
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED:
        case ERROR_NO_DATA:
            return std::strerror(EPIPE);
        case ERROR_INVALID_NAME:
            return std::strerror(EINVAL);
        default:
            break;
    }
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

void forget(const std::string &tempPath) {
    liveTemps.erase(std::remove(liveTemps.begin(), liveTemps.end(), tempPath), liveTemps.end());
}

// Ctrl+C, Ctrl+Break and closing the console: remove the temporary files,
// then let the default handler end the process.
BOOL WINAPI consoleStop(DWORD) {
    std::lock_guard<std::mutex> hold(tempLock);
    stopping = true;
    for (const std::string &t : liveTemps) DeleteFileA(t.c_str());
    liveTemps.clear();
    return FALSE;
}

// A handle that may be renamed over or deleted while this process holds it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int descriptorFor(HANDLE h, std::string &error) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
        error = std::strerror(EMFILE);
        CloseHandle(h);
    }
    return fd;
}

// What a handle opened for examination says about the file: whether it is
// on disk, and its final path once links are followed.
struct Examined {
    bool onDisk = false;
    std::string finalPath;
};

bool examine(const std::string &path, Examined &out, DWORD &code) {
    HANDLE h = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        code = GetLastError();
        return false;
    }
    out.onDisk = GetFileType(h) == FILE_TYPE_DISK;
    if (out.onDisk) {
        char buffer[MAX_PATH * 2];
        const DWORD n = GetFinalPathNameByHandleA(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
        if (n > 0 && n < sizeof buffer) {
            out.finalPath.assign(buffer, n);
            if (out.finalPath.rfind("\\\\?\\UNC\\", 0) == 0)
                out.finalPath = "\\\\" + out.finalPath.substr(8);
            else if (out.finalPath.rfind("\\\\?\\", 0) == 0)
                out.finalPath = out.finalPath.substr(4);
        }
    }
    CloseHandle(h);
    return true;
}

}  // namespace

void installProcessGuards() {
    // Standard input and output carry WAVE bytes: no CR/LF translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleCtrlHandler(consoleStop, TRUE);
}

bool resolveDestination(const std::string &path, Destination &out, std::string &error) {
    out = Destination{};
    out.path = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    Examined facts;
    DWORD code = 0;
    if (!examine(path, facts, code)) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            out.kind = DestinationKind::Missing;  // a missing folder fails when the file is made
            return true;
        }
        error = systemText(code);
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = std::strerror(EISDIR);
        return false;
    }
    if (!facts.onDisk) {
        out.kind = DestinationKind::Stream;  // NUL, CON, a named pipe
        return true;
    }
    // A link is replaced at its target, as on POSIX systems.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !facts.finalPath.empty())
        out.path = facts.finalPath;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error = std::strerror(EACCES);
        return false;
    }
    out.kind = DestinationKind::Regular;
    return true;
}

int createTempFor(const Destination &dest, std::string &tempPath, std::string &error) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // In the destination's folder, so that the final rename stays on one
    // volume; a short name of its own, so that every name the file system
    // takes for the destination works.
    std::filesystem::path folder = std::filesystem::path(dest.path).parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = (folder / ".adpcmdec-").string();
    unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                              reinterpret_cast<uintptr_t>(&tempPath);
    std::unique_lock<std::mutex> hold(tempLock);
    if (stopping) {
        // The console handler has removed the files; the process is ending.
        hold.unlock();
        for (;;) Sleep(INFINITE);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            error = systemText(code);
            return -1;
        }
        const int fd = descriptorFor(h, error);
        if (fd < 0) {
            DeleteFileA(name.c_str());
            return -1;
        }
        tempPath = name;
        liveTemps.push_back(tempPath);
        return fd;
    }
    error = std::strerror(EEXIST);
    return -1;
}

int openStreamDestination(const Destination &dest, std::string &error) {
    HANDLE h = CreateFileA(dest.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = systemText(GetLastError());
        return -1;
    }
    return descriptorFor(h, error);
}

bool replaceWithTemp(const std::string &tempPath, const std::string &destPath, std::string &error) {
    std::lock_guard<std::mutex> hold(tempLock);
    if (!MoveFileExA(tempPath.c_str(), destPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = systemText(GetLastError());
        return false;
    }
    forget(tempPath);
    return true;
}

PlaceResult placeTempIfAbsent(const std::string &tempPath, const std::string &destPath, std::string &error) {
    std::lock_guard<std::mutex> hold(tempLock);
    if (!MoveFileExA(tempPath.c_str(), destPath.c_str(), 0)) {
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return PlaceResult::Exists;
        error = systemText(code);
        return PlaceResult::Failed;
    }
    forget(tempPath);
    return PlaceResult::Placed;
}

bool removeTemp(const std::string &tempPath, std::string &error) {
    std::lock_guard<std::mutex> hold(tempLock);
    if (!DeleteFileA(tempPath.c_str())) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            error = systemText(code);
            forget(tempPath);
            return false;
        }
    }
    forget(tempPath);
    return true;
}

bool writeAll(int fd, const void *data, std::size_t n, std::string &error) {
    const HANDLE h = handleOf(fd);
    const auto *p = static_cast<const unsigned char *>(data);
    while (n > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(h, p, piece, &done, nullptr)) {
            error = systemText(GetLastError());
            return false;
        }
        if (done == 0) {
            error = std::strerror(EIO);
            return false;
        }
        p += done;
        n -= done;
    }
    return true;
}

bool writeAllAt(int fd, uint64_t offset, const void *data, std::size_t n, std::string &error) {
    // Like pwrite: the file position stays where it was.
    const HANDLE h = handleOf(fd);
    LARGE_INTEGER zero{}, was{}, at{};
    if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) {
        error = systemText(GetLastError());
        return false;
    }
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
        error = systemText(GetLastError());
        return false;
    }
    const bool ok = writeAll(fd, data, n, error);
    if (!SetFilePointerEx(h, was, nullptr, FILE_BEGIN) && ok) {
        error = systemText(GetLastError());
        return false;
    }
    return ok;
}

bool closeFd(int fd, std::string &error) {
    if (_close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool syncFd(int fd, std::string &error) {
    if (!FlushFileBuffers(handleOf(fd))) {
        error = systemText(GetLastError());
        return false;
    }
    return true;
}

DescriptorFacts describeDescriptor(int fd) {
    DescriptorFacts facts;
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return facts;
    // A write-only handle (what a shell gives as standard output) may not
    // read attributes, so the Win32 queries fail on it; the native API's
    // standard information and access mask need no access right.
    using QueryFn = LONG(WINAPI *)(HANDLE, void *, void *, ULONG, int);
    static const QueryFn query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    if (query == nullptr) return facts;
    struct {
        LARGE_INTEGER allocation, endOfFile;
        ULONG links;
        BOOLEAN deletePending, directory;
    } standard{};
    ULONG_PTR status[2] = {};
    constexpr int kFileStandardInformation = 5, kFileAccessInformation = 8;
    if (query(h, status, &standard, sizeof standard, kFileStandardInformation) != 0) return facts;
    facts.regular = !standard.directory;
    LARGE_INTEGER zero{}, pos{};
    if (SetFilePointerEx(h, zero, &pos, FILE_CURRENT)) facts.offset = static_cast<uint64_t>(pos.QuadPart);
    // cmd's >> gives a handle that may only append (FILE_APPEND_DATA without
    // FILE_WRITE_DATA). Where the access does not tell (wine passes a POSIX
    // O_APPEND descriptor on with full write access), a position before the
    // end of the file also means the bytes go after what is there.
    ACCESS_MASK access = 0;
    if (query(h, status, &access, sizeof access, kFileAccessInformation) == 0)
        facts.appending = (access & FILE_APPEND_DATA) != 0 && (access & FILE_WRITE_DATA) == 0;
    if (facts.offset && static_cast<LONGLONG>(*facts.offset) < standard.endOfFile.QuadPart) facts.appending = true;
    return facts;
}

std::optional<std::string> fileIdentity(const std::string &path) {
    HANDLE h = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

std::string outputIdentity(const std::string &path) {
    if (std::optional<std::string> id = fileIdentity(path)) return *id;
    std::error_code failed;
    std::string real = std::filesystem::weakly_canonical(path, failed).string();
    if (failed) real = path;
    // Windows file names ignore case.
    for (char &c : real)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return "new " + real;
}

bool sameFile(const std::string &a, const std::string &b) {
    if (a == "-" || b == "-") return false;
    const std::optional<std::string> ia = fileIdentity(a);
    return ia && ia == fileIdentity(b);
}

bool isTerminal(int fd) { return _isatty(fd) != 0; }

bool isDirectory(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace adpcmdec_tool
