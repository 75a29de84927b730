// SPDX-License-Identifier: MIT
// The operating-system side of writing output: what a destination path
// names, temporary files beside it, replacing it, raw writes, and cleaning up
// temporary files when the process is stopped by a signal. Everything here
// is POSIX in output_target_posix.cpp; a port adds its own implementation of
// this header beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace adpcmdec_tool {

enum class DestinationKind {
    Missing,    // nothing there yet: created through a temporary file
    Regular,    // an existing file: replaced atomically, keeping its mode and owner
    Stream,     // a character device, FIFO or socket: written directly, in order
    Directory,  // refused
};

struct Destination {
    DestinationKind kind = DestinationKind::Missing;
    std::string path;  // the path to replace or open, symbolic links followed
    // Mode and owner of an existing regular file, applied to its replacement.
    unsigned mode = 0;
    long long uid = -1, gid = -1;
};

// Follows symbolic links (also one pointing at a file not yet made) and says
// what `path` names. Fails with the system's text for a path that cannot be
// examined, "Is a directory", or "Permission denied" for an existing file
// this process may not write (the same test open() makes, so root may).
bool resolveDestination(const std::string &path, Destination &out, std::string &error);

// Creates a private temporary file in the destination's folder (named
// .adpcmdec-XXXXXX, whatever the destination's name), with the
// mode (and, where allowed, the owner) the destination has or a new file
// would get. The file is registered for removal if a signal stops the
// process. Returns a descriptor, or -1 with `error` set.
int createTempFor(const Destination &dest, std::string &tempPath, std::string &error);

// Opens an existing non-regular destination for writing. -1 with `error`.
int openStreamDestination(const Destination &dest, std::string &error);

// Renames the temporary file over the destination and forgets it.
bool replaceWithTemp(const std::string &tempPath, const std::string &destPath, std::string &error);
// Renames the temporary file to the destination only if nothing is there,
// in one step; Exists (the temporary file stays) when something is.
enum class PlaceResult { Placed, Exists, Failed };
PlaceResult placeTempIfAbsent(const std::string &tempPath, const std::string &destPath, std::string &error);

// Removes a temporary file and forgets it. False with `error` when it stays.
bool removeTemp(const std::string &tempPath, std::string &error);

// Writes all `n` bytes (at `offset`, when given). False with `error` set.
bool writeAll(int fd, const void *data, std::size_t n, std::string &error);
bool writeAllAt(int fd, uint64_t offset, const void *data, std::size_t n, std::string &error);
bool closeFd(int fd, std::string &error);
// Waits until the file's data is on the storage device.
bool syncFd(int fd, std::string &error);

struct DescriptorFacts {
    bool regular = false;            // a regular file
    bool appending = false;          // opened for appending: writes go to the end
    std::optional<uint64_t> offset;  // the current position, where it has one
};
DescriptorFacts describeDescriptor(int fd);

// Whether two paths name the same file (after links).
bool sameFile(const std::string &a, const std::string &b);
// What identifies an existing file, links followed (device and file
// number); none when `path` names nothing.
std::optional<std::string> fileIdentity(const std::string &path);
// What identifies the file that writing to `path` would replace or create:
// the file itself where it exists, else the real path of its folder and its
// name (links followed, also one to a file not made yet). Two outputs with
// the same identity would be one file.
std::string outputIdentity(const std::string &path);
bool isDirectory(const std::string &path);
// Whether the descriptor is a terminal (a console on Windows).
bool isTerminal(int fd);

// Once, before any output: a write into a closed pipe fails with EPIPE
// instead of killing the process, and SIGINT, SIGTERM and SIGHUP remove the
// temporary files that exist before the process dies of the signal.
void installProcessGuards();

}  // namespace adpcmdec_tool
