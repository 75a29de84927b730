// SPDX-License-Identifier: MIT
#include "reader_memory.h"

#include "reader_state.h"

namespace adpcmdec_wav {
namespace {

constexpr uint64_t roundUp(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

constexpr uint64_t kRecordBytes = roundUp(sizeof(ADPCM_WavReader), 16);

// The stage grows with the window, a sample for each byte of the window
// beyond the smallest stage, up to the default stage: in a few KiB it then
// holds a lane group of the usual block sizes, which the decoder's vector
// code decodes side by side.
constexpr uint64_t stageSamplesFor(uint64_t windowBytes) {
    const uint64_t samples = windowBytes > kSmallestStageSamples ? (windowBytes - kSmallestStageSamples) / 2 * 2 : 0;
    return samples < kSmallestStageSamples  ? kSmallestStageSamples
           : samples > kDefaultStageSamples ? kDefaultStageSamples
                                            : samples;
}

constexpr uint64_t totalFor(uint64_t windowBytes) {
    return roundUp(kRecordBytes + 2 * stageSamplesFor(windowBytes) + windowBytes, 16);
}

static_assert(stageSamplesFor(kDefaultWindow) == kDefaultStageSamples);
static_assert(totalFor(kSmallestWindow) <= 2048, "the smallest reader fits 2 KiB");
// A memory input needs no window: the header's promise.
static_assert(totalFor(kSmallestWindow) - kSmallestWindow == kRecordBytes + 2 * kSmallestStageSamples);
// The stage starts 2-aligned and the window follows it.
static_assert(kRecordBytes % 2 == 0);

}  // namespace

uint32_t readerSizeFor(uint32_t windowBytes) {
    uint64_t window = windowBytes == 0 ? kDefaultWindow : windowBytes;
    if (window < kSmallestWindow) window = kSmallestWindow;
    const uint64_t total = totalFor(window);
    return total <= UINT32_MAX ? static_cast<uint32_t>(total) : 0;
}

bool planFor(uint64_t memSize, bool withWindow, MemoryPlan &plan) {
    if (memSize > UINT32_MAX) memSize = UINT32_MAX;  // offsets within the reader are 32-bit
    plan.stageOffset = static_cast<uint32_t>(kRecordBytes);
    if (!withWindow) {
        if (memSize < kRecordBytes + 2 * kSmallestStageSamples) return false;
        uint64_t samples = (memSize - kRecordBytes) / 2 / 2 * 2;
        if (samples > kDefaultStageSamples) samples = kDefaultStageSamples;
        plan.stageSamples = static_cast<uint32_t>(samples);
        plan.windowOffset = plan.windowBytes = 0;
        return true;
    }
    if (memSize < totalFor(kSmallestWindow)) return false;
    // The largest window whose reader fits.
    uint64_t lo = kSmallestWindow, hi = memSize;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo + 1) / 2;
        if (totalFor(mid) <= memSize)
            lo = mid;
        else
            hi = mid - 1;
    }
    plan.stageSamples = static_cast<uint32_t>(stageSamplesFor(lo));
    plan.windowOffset = static_cast<uint32_t>(kRecordBytes + 2 * plan.stageSamples);
    plan.windowBytes = static_cast<uint32_t>(lo);
    return true;
}

}  // namespace adpcmdec_wav
