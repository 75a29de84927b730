// SPDX-License-Identifier: MIT
#include "reader_memory.h"

#include "reader_state.h"

namespace adpcmdec_wav {
namespace {

// Below kFullStageWindow (and from kSmallestWindow on) the window and its
// stage take w + 2 * ((w - 64) & ~1) bytes: 3w - 128 for an even window, 3w
// - 130 for an odd one, rising with w. A reader fits in memory of `mem`
// bytes when they take no more than `room` = mem rounded down to 16, less
// the record; the largest such window is the larger of the largest even and
// the largest odd one.
constexpr uint32_t largestWindowBelowFullStage(uint32_t room) {
    static_assert(kSmallestStageSamples == 64);
    const uint32_t even = (room + 128) / 3 & ~1u;
    uint32_t odd = (room + 130) / 3;
    if (odd % 2 == 0) --odd;
    return even > odd ? even : odd;
}

static_assert(stageSamplesFor(kDefaultWindow) == kDefaultStageSamples);
// The smallest window with the default stage; from there on the total
// grows by the window alone.
constexpr uint32_t kFullStageWindow = kSmallestStageSamples + kDefaultStageSamples;
static_assert(stageSamplesFor(kFullStageWindow) == kDefaultStageSamples &&
              stageSamplesFor(kFullStageWindow - 1) < kDefaultStageSamples);
static_assert(kRecordBytes % 16 == 0 && totalFor(kFullStageWindow) < UINT32_MAX / 2);
// The solved window is the largest that fits, in memory of each size from
// the smallest reader's to the full stage's (the sizes where it changes and
// the ones just below), checked in parts that each stay within a compiler's
// limit of steps in one constant evaluation.
constexpr bool solvedWindowsFit(uint32_t part) {
    constexpr uint32_t kPart = 2048;
    const uint32_t from = kSmallestWindow + part * kPart;
    for (uint32_t w = from; w < from + kPart && w < kFullStageWindow; ++w) {
        const uint64_t sizes[] = {totalFor(w), totalFor(w + 1) - 1};
        for (const uint64_t mem : sizes) {
            const uint32_t found = largestWindowBelowFullStage(static_cast<uint32_t>(mem) / 16 * 16 - kRecordBytes);
            if (found < kSmallestWindow || totalFor(found) > mem || totalFor(found + 1) <= mem) return false;
        }
    }
    return true;
}
static_assert((kFullStageWindow - kSmallestWindow + 2047) / 2048 == 16);
static_assert(solvedWindowsFit(0) && solvedWindowsFit(1));
static_assert(solvedWindowsFit(2) && solvedWindowsFit(3));
static_assert(solvedWindowsFit(4) && solvedWindowsFit(5));
static_assert(solvedWindowsFit(6) && solvedWindowsFit(7));
static_assert(solvedWindowsFit(8) && solvedWindowsFit(9));
static_assert(solvedWindowsFit(10) && solvedWindowsFit(11));
static_assert(solvedWindowsFit(12) && solvedWindowsFit(13));
static_assert(solvedWindowsFit(14) && solvedWindowsFit(15));
static_assert(totalFor(kSmallestWindow) <= 2048, "the smallest reader fits 2 KiB");
// A memory input needs no window: the header's promise.
static_assert(totalFor(kSmallestWindow) - kSmallestWindow == kRecordBytes + 2 * kSmallestStageSamples);
// The stage starts 2-aligned and the window follows it.
static_assert(kRecordBytes % 2 == 0);

}  // namespace

// The largest window whose reader's size is within 32 bits: there and below
// the sums stay within 32 bits too.
constexpr uint32_t kLargestWindow = 0xFFFFFFF0u - kRecordBytes - 2 * kDefaultStageSamples;
static_assert(totalFor(kLargestWindow) <= UINT32_MAX && totalFor(kLargestWindow + 1) > UINT32_MAX);

uint32_t readerSizeFor(uint32_t windowBytes) {
    uint32_t window = windowBytes == 0 ? kDefaultWindow : windowBytes;
    if (window < kSmallestWindow) window = kSmallestWindow;
    if (window > kLargestWindow) return 0;
    return (window + kRecordBytes + 2 * stageSamplesFor(window) + 15) & ~15u;
}

bool placeReader(ADPCM_WavReader &r, uint32_t mem, const ADPCM_WavIO *io, const uint8_t *data, size_t size) {
    uint32_t samples, window = 0;
    if (io == nullptr) {
        if (mem < kRecordBytes + 2 * kSmallestStageSamples) return false;
        samples = (mem - kRecordBytes) / 2 / 2 * 2;
        if (samples > kDefaultStageSamples) samples = kDefaultStageSamples;
    } else {
        if (mem < totalFor(kSmallestWindow)) return false;
        // The largest window whose reader fits: beyond the window that fills
        // the stage, all the rest of the memory; below it, solved for.
        const uint32_t room = (mem & ~15u) - kRecordBytes;
        samples = kDefaultStageSamples;
        if (mem >= totalFor(kFullStageWindow)) {
            window = room - 2 * kDefaultStageSamples;  // at least kFullStageWindow: the default stage
        } else {
            window = largestWindowBelowFullStage(room);
            samples = stageSamplesFor(window);
        }
    }
    r.stageSamples = samples;
    // The window follows the stage.
    const auto inputAt =
        static_cast<uint32_t>(reinterpret_cast<unsigned char *>(&r.input) - reinterpret_cast<unsigned char *>(&r));
    r.input.open(io, data, size, kRecordBytes + 2 * samples - inputAt, window);
    return true;
}

}  // namespace adpcmdec_wav
