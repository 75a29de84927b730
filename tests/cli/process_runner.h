// SPDX-License-Identifier: MIT
// Running adpcmdec and other programs through the shell from tests, with
// files in a scratch folder that is removed afterwards.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace tool_testing {

struct RunResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

inline std::string readText(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path &p) {
    const std::string s = readText(p);
    return {s.begin(), s.end()};
}

inline void writeBytes(const std::filesystem::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Starts `argv` without a shell, its standard input, output and error on
// the given descriptors, with the default action for the signals a test
// sends (a test runner may have left them ignored). Returns the process id,
// or -1.
inline pid_t spawnProcess(const std::vector<std::string> &argv, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// The exit status of `pid`, or 128 + the signal that killed it (as a shell
// reports it).
inline int waitExit(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Runs `argv` without a shell, `input` offered on its standard input
// through a pipe, or, with `fifo`, written into that FIFO (which the program
// is to open by name) once the program opens it. Standard output is a pipe
// too (as in `| cat`); errors are captured through a file named after
// `capture`.
inline RunResult runFed(const std::vector<std::string> &argv, const std::vector<uint8_t> &input,
                        const std::string &capture, const std::string *fifo = nullptr) {
    RunResult r;
    const std::string errFile = capture + ".err", inFile = capture + ".in";
    // Close-on-exec throughout: the program gets them only as its standard
    // streams (a write end it kept would keep its own input open).
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    if (fifo == nullptr) {
        if (::pipe2(in, O_CLOEXEC) != 0) return r;
    } else {
        std::ofstream(inFile, std::ios::trunc);  // standard input is an empty file
        in[0] = ::open(inFile.c_str(), O_RDONLY | O_CLOEXEC);
    }
    const pid_t pid = spawnProcess(argv, in[0], out[1], err);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err);
    std::thread drain([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            r.out.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
    });
    if (pid > 0) {
        int w = in[1];
        if (fifo != nullptr) {
            // Opening for writing succeeds once the program has it open for
            // reading; until then ENXIO, unless the program has ended.
            for (int tries = 0; tries < 20000; ++tries) {
                w = ::open(fifo->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (w >= 0 || errno != ENXIO) break;
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == pid)
                    break;
                ::usleep(200);
            }
            if (w >= 0) ::fcntl(w, F_SETFL, 0);
        }
        ::signal(SIGPIPE, SIG_IGN);  // a program that stops reading early
        for (std::size_t done = 0; w >= 0 && done < input.size();) {
            const ssize_t n = ::write(w, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (w >= 0) ::close(w);
        r.status = waitExit(pid);
    } else if (in[1] >= 0) {
        ::close(in[1]);
    }
    drain.join();
    r.err = readText(errFile);
    std::filesystem::remove(errFile);
    std::filesystem::remove(inFile);
    return r;
}

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "adpcmdec-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path_ = name.data();
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string file(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &path() const { return path_; }

    // Runs `command` with /bin/sh, its output and errors captured. Started
    // as spawnProcess starts a program, not by system(): a test run under
    // nohup would otherwise hand the shell, and each program it starts, an
    // ignored SIGHUP, which adpcmdec keeps ignored.
    RunResult run(const std::string &command) const {
        const std::string outFile = file(".stdout"), errFile = file(".stderr");
        const std::string full = "( " + command + " ) >" + quote(outFile) + " 2>" + quote(errFile) + " </dev/null";
        const pid_t pid = spawnProcess({"/bin/sh", "-c", full}, 0, 1, 2);  // the shell redirects all three
        int raw = -1;
        while (pid > 0 && ::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        RunResult r;
        r.status = (pid > 0 && raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
        r.out = readText(outFile);
        r.err = readText(errFile);
        std::filesystem::remove(outFile);
        std::filesystem::remove(errFile);
        return r;
    }

private:
    std::filesystem::path path_;
};

}  // namespace tool_testing
