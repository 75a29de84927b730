// SPDX-License-Identifier: MIT
#include "batch_runner.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "output_target.h"

namespace adpcmdec_tool {

std::string batchOutputPath(const std::string &dir, const std::string &input, bool raw) {
    std::string name = input;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return (folder == "/" ? folder : folder + "/") + name + (raw ? ".raw" : ".wav");
}

int checkBatch(const std::string &dir, const std::vector<BatchFile> &files, Reporter &rep) {
    if (!isDirectory(dir)) return rep.error(dir, "not a folder that exists", kExitIo);
    std::map<std::string, std::string> taken;  // output -> the input that makes it
    for (const BatchFile &f : files) {
        const auto [at, fresh] = taken.emplace(f.output, f.input);
        if (!fresh)
            return rep.usage(f.input + " and " + at->second + " would both be written to " + f.output +
                             "; nothing was decoded");
        if (sameFile(f.input, f.output))
            return rep.usage(f.input + ": the output file " + f.output + " is the input file; nothing was decoded");
    }
    return kExitOk;
}

int runBatch(const std::vector<BatchFile> &files, unsigned jobs, const DecodeSettings &settings, Reporter &rep) {
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, files.size()));
    std::atomic<std::size_t> next{0};
    std::atomic<int> worst{kExitOk};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const int status = decodeFile(files[i].input, files[i].output, settings, rep);
            int seen = worst.load();
            while (status > seen && !worst.compare_exchange_weak(seen, status)) {
            }
        }
    };
    if (jobs <= 1) {
        work();
        return worst.load();
    }
    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(work);
    for (std::thread &t : threads) t.join();
    return worst.load();
}

}  // namespace adpcmdec_tool
