// SPDX-License-Identifier: MIT
#include "range_plan.h"

#include <limits>

#include "time_arg.h"

namespace adpcmdec_tool {
namespace {

// Each option goes through convert, which words the parse failures, and the start is settled first
// because the duration is checked and measured against it. When the total length is known, a
// position from the end becomes a plain startFrame or frameCount. When it is not, the distance
// itself is kept in startBeforeEnd or stopBeforeEnd. A false result can leave the range partly
// filled, so it counts only when the result is true.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

bool convert(const char *option, const std::string &text, uint32_t rate, TimeValue &v, std::string &error) {
    switch (parseTime(text, rate, v)) {
        case TimeError::None:
            return true;
        case TimeError::NotATime:
            error = std::string(option) + ": '" + text + "' is not a time";
            return false;
        case TimeError::TooLarge:
            error = std::string(option) + ": '" + text + "' is more samples than a 64-bit count holds";
            return false;
    }
    return false;
}

}  // namespace

bool resolveRange(const RangeArgs &args, uint32_t sampleRate, std::optional<uint64_t> totalFrames,
                  uint64_t framesPerBlock, uint32_t blockAlign, DecodeRange &range, std::string &error) {
    range = DecodeRange{};
    // Remembered apart from the range, because once converted such a start looks like any other
    // startFrame.
    bool startFromEnd = false;
    if (args.start) {
        TimeValue v;
        if (!convert("--start", *args.start, sampleRate, v, error)) return false;
        startFromEnd = v.anchor == TimeAnchor::FromEnd;
        if (v.anchor == TimeAnchor::FromEnd && totalFrames) {
            // Of 1000 frames, a start 300 from the end gives 700; one 1500 from the end stops at 0
            // instead of wrapping round.
            range.startFrame = *totalFrames > v.frames ? *totalFrames - v.frames : 0;
        } else if (v.anchor == TimeAnchor::FromEnd) {
            // The end shows only when reading reaches it: read from the
            // start, keeping the last frames.
            range.startBeforeEnd = v.frames;
        } else {
            range.startFrame = v.frames;
        }
        // The decoder starts at the block holding the start: its byte
        // offset must be a number too.
        if (framesPerBlock != 0 && range.startFrame / framesPerBlock > kMax / blockAlign) {
            // The test divides kMax because blockAlign times the block index could itself
            // overflow. A framesPerBlock of 0 skips it; otherwise blockAlign must not be 0.
            error = "--start: '" + *args.start + "' lies beyond any stream a 64-bit byte offset can reach";
            return false;
        }
    }
    if (args.duration) {
        TimeValue v;
        if (!convert("--duration", *args.duration, sampleRate, v, error)) return false;
        switch (v.anchor) {
            case TimeAnchor::Relative:
                // Written as a subtraction because the sum of start and length could wrap. An end
                // exactly at kMax still passes.
                if (v.frames > kMax - range.startFrame) {
                    error = "--duration: '" + *args.duration + "' after --start '" + args.start.value_or("0") +
                            "' ends beyond the largest sample position (2^64 - 1)";
                    return false;
                }
                range.frameCount = v.frames;
                break;
            case TimeAnchor::Absolute:
                // The start is still a distance from an unknown end, so no frame count can be
                // worked out yet.
                if (range.startBeforeEnd) {
                    range.endFrame = v.frames;
                    break;
                }
                // An end before a start from the end is an empty range, as
                // it is where the end shows only when reading reaches it.
                if (v.frames < range.startFrame && !startFromEnd) {
                    error =
                        "--duration: '" + *args.duration + "' ends before --start '" + args.start.value_or("0") + "'";
                    return false;
                }
                range.frameCount = v.frames > range.startFrame ? v.frames - range.startFrame : 0;
                break;
            case TimeAnchor::FromEnd:
                if (!totalFrames) {
                    range.stopBeforeEnd = v.frames;
                    break;
                }
                // Of 1000 frames, stopping 300 from the end gives 700: a start at 200 leaves 500
                // frames, one at 800 an empty range and no error.
                const uint64_t end = *totalFrames > v.frames ? *totalFrames - v.frames : 0;
                range.frameCount = end > range.startFrame ? end - range.startFrame : 0;
                break;
        }
    }
    return true;
}

}  // namespace adpcmdec_tool
