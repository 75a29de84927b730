// SPDX-License-Identifier: MIT
#include "reader_memory.h"

#include "reader_state.h"

namespace adpcmdec_wav {
namespace {

constexpr uint64_t roundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

constexpr uint32_t kRecordBytes = static_cast<uint32_t>(roundUp(sizeof(ADPCM_WavReader), 16));

// The stage grows with the window, a sample for each byte of the window
// beyond the smallest stage, up to the default stage: in a few KiB it then
// holds a lane group of the usual block sizes, which the decoder's vector
// code decodes side by side.
constexpr uint32_t stageSamplesFor(uint32_t windowBytes) {
    const uint32_t samples = windowBytes > kSmallestStageSamples ? (windowBytes - kSmallestStageSamples) / 2 * 2 : 0;
    return samples < kSmallestStageSamples  ? kSmallestStageSamples
           : samples > kDefaultStageSamples ? kDefaultStageSamples
                                            : samples;
}

constexpr uint64_t totalFor(uint32_t windowBytes) {
    return roundUp(uint64_t{windowBytes} + kRecordBytes + 2 * stageSamplesFor(windowBytes), 16);
}

static_assert(stageSamplesFor(kDefaultWindow) == kDefaultStageSamples);
// The smallest window with the default stage; from there on the total
// grows by the window alone.
constexpr uint32_t kFullStageWindow = kSmallestStageSamples + kDefaultStageSamples;
static_assert(stageSamplesFor(kFullStageWindow) == kDefaultStageSamples &&
              stageSamplesFor(kFullStageWindow - 1) < kDefaultStageSamples);
static_assert(kRecordBytes % 16 == 0 && totalFor(kFullStageWindow) < UINT32_MAX / 2);
static_assert(totalFor(kSmallestWindow) <= 2048, "the smallest reader fits 2 KiB");
// A memory input needs no window: the header's promise.
static_assert(totalFor(kSmallestWindow) - kSmallestWindow == kRecordBytes + 2 * kSmallestStageSamples);
// The stage starts 2-aligned and the window follows it.
static_assert(kRecordBytes % 2 == 0);

}  // namespace

uint32_t readerSizeFor(uint32_t windowBytes) {
    uint32_t window = windowBytes == 0 ? kDefaultWindow : windowBytes;
    if (window < kSmallestWindow) window = kSmallestWindow;
    const uint64_t total = totalFor(window);
    return total <= UINT32_MAX ? static_cast<uint32_t>(total) : 0;
}

bool planFor(uint32_t mem, bool withWindow, MemoryPlan &plan) {
    plan.stageOffset = kRecordBytes;
    if (!withWindow) {
        if (mem < kRecordBytes + 2 * kSmallestStageSamples) return false;
        uint32_t samples = (mem - kRecordBytes) / 2 / 2 * 2;
        if (samples > kDefaultStageSamples) samples = kDefaultStageSamples;
        plan.stageSamples = samples;
        plan.windowOffset = plan.windowBytes = 0;
        return true;
    }
    if (mem < totalFor(kSmallestWindow)) return false;
    // The largest window whose reader fits: beyond the window that fills
    // the stage, all the rest of the memory; below it, by halving.
    uint32_t window;
    if (mem >= totalFor(kFullStageWindow)) {
        window = (mem & ~15u) - kRecordBytes - 2 * kDefaultStageSamples;
    } else {
        uint32_t lo = kSmallestWindow, hi = kFullStageWindow;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo + 1) / 2;
            if (static_cast<uint32_t>(totalFor(mid)) <= mem)  // below 2^32 this far
                lo = mid;
            else
                hi = mid - 1;
        }
        window = lo;
    }
    plan.stageSamples = stageSamplesFor(window);
    plan.windowOffset = kRecordBytes + 2 * plan.stageSamples;
    plan.windowBytes = window;
    return true;
}

}  // namespace adpcmdec_wav
