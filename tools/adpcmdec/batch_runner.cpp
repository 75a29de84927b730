// SPDX-License-Identifier: MIT
#include "batch_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "output_target.h"

namespace adpcmdec_tool {

// Only the last component of the input path survives, with its extension replaced, so a/x.wav and
// b/x.wav both map to x.wav in `dir`. checkBatch is what catches such a clash.
std::string batchOutputPath(const std::string &dir, const std::string &input, bool raw) {
    std::filesystem::path name = std::filesystem::path(input).filename();
    name.replace_extension(raw ? ".raw" : ".wav");
    return (std::filesystem::path(dir) / name).string();
}

// Stops at the first problem and returns the status of that report; it decodes nothing itself.
int checkBatch(const std::string &dir, const std::vector<BatchFile> &files, Reporter &rep) {
    if (!isDirectory(dir)) return rep.error(dir, "not a folder that exists", kExitIo);
    // Files, not names, are compared: links and hard links make two names
    // one file.
    std::map<std::string, std::size_t> inputs;  // identity of each input -> its place in `files`
    // An input that yields no identity is left out, so it gets no report here. For a file listed
    // twice, emplace keeps the first place.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (const std::optional<std::string> id = fileIdentity(files[i].input)) inputs.emplace(*id, i);
    std::map<std::string, std::size_t> outputs;  // identity of each output -> the file that makes it
    for (std::size_t i = 0; i < files.size(); ++i) {
        const BatchFile &f = files[i];
        const std::string id = outputIdentity(f.output);
        // When the identity is already present, emplace changes nothing and `at` points to the
        // earlier file's entry, which gives the other name for the message.
        const auto [at, fresh] = outputs.emplace(id, i);
        if (!fresh) {
            const BatchFile &other = files[at->second];
            return rep.usage(
                f.input + " and " + other.input + " would both be written to " +
                (f.output == other.output ? f.output : "one file (" + other.output + " and " + f.output + ")") +
                "; nothing was decoded");
        }
        // Looks among all inputs, not just this file's own: the output of one file could otherwise
        // overwrite another that is still to be read.
        if (const auto in = inputs.find(id); in != inputs.end())
            return rep.usage(f.input + ": the output file " + f.output + " is the input file" +
                             (in->second == i ? std::string() : " " + files[in->second].input) +
                             "; nothing was decoded");
    }
    return kExitOk;
}

// 125 seconds give 2:05 and 3725 give 1:02:05; 50 files done in 125 seconds are 0.4 files/s. At
// zero seconds the rate is shown as 0, avoiding a division by zero.
std::string progressText(std::size_t done, std::size_t total, double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds);
    char text[96];
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "adpcmdec: %zu/%zu files, %llu:%02llu:%02llu, %.1f files/s", done, total,
                      whole / 3600, whole / 60 % 60, whole % 60, rate);
    else
        std::snprintf(text, sizeof text, "adpcmdec: %zu/%zu files, %llu:%02llu, %.1f files/s", done, total, whole / 60,
                      whole % 60, rate);
    return text;
}

// A file that fails does not stop the others; the result is the highest status of any file.
int runBatch(const std::vector<BatchFile> &files, unsigned jobs, const DecodeSettings &settings, Reporter &rep) {
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    // No more workers than files. An empty list makes this 0, which takes the single-job path
    // below and returns at once.
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, files.size()));
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<int> worst{kExitOk};
    std::mutex progressLock;
    std::condition_variable progressed;
    auto work = [&] {
        // The atomic increment hands each index to exactly one worker.
        for (std::size_t i = next++; i < files.size(); i = next++) {
            std::error_code failed;
            const std::filesystem::path folder = std::filesystem::path(files[i].output).parent_path();
            if (files[i].makeFolder && !folder.empty()) std::filesystem::create_directories(folder, failed);
            const int status = failed ? rep.error(folder.string(), failed.message(), kExitIo)
                                      : decodeFile(files[i].input, files[i].output, settings, rep);
            int seen = worst.load();
            // A failed exchange reloads `seen`, so the loop ends once this status is stored or
            // another worker has stored one at least as high.
            while (status > seen && !worst.compare_exchange_weak(seen, status)) {
            }
            {
                // Counting under the lock keeps the increment from falling between the progress
                // thread's check and its wait, where the notification would be lost.
                std::lock_guard<std::mutex> hold(progressLock);
                ++done;
            }
            progressed.notify_one();
        }
    };
    // On a terminal, one line that tells how far the batch is, redrawn as
    // files finish and at least every quarter second.
    std::thread progress;
    if (settings.verbosity != Verbosity::Quiet && !files.empty() && isTerminal(2)) {
        progress = std::thread([&] {
            const auto start = std::chrono::steady_clock::now();
            // Set one second back so that the first pass draws at once.
            auto drawn = start - std::chrono::seconds(1);
            std::unique_lock<std::mutex> hold(progressLock);
            for (;;) {
                const std::size_t now = done.load();
                const auto t = std::chrono::steady_clock::now();
                // At most one redraw per 100 ms, except that the final count is always drawn.
                if (now == files.size() || t - drawn >= std::chrono::milliseconds(100)) {
                    rep.showStatus(progressText(now, files.size(), std::chrono::duration<double>(t - start).count()));
                    drawn = t;
                }
                if (now == files.size()) break;
                progressed.wait_for(hold, std::chrono::milliseconds(250));
            }
            rep.endStatus();
        });
    }
    if (jobs <= 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        threads.reserve(jobs);
        for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(work);
        for (std::thread &t : threads) t.join();
    }
    // The workers have counted every file by now, so the progress thread leaves its loop by
    // itself.
    if (progress.joinable()) progress.join();
    return worst.load();
}

}  // namespace adpcmdec_tool
