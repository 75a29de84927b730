// SPDX-License-Identifier: MIT
#include "range_plan.h"

#include <limits>

#include "time_arg.h"

namespace adpcmdec_tool {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

bool convert(const char *option, const std::string &text, uint32_t rate, TimeValue &v, std::string &error) {
    switch (parseTime(text, rate, v)) {
    case TimeError::None: return true;
    case TimeError::NotATime: error = std::string(option) + ": '" + text + "' is not a time"; return false;
    case TimeError::TooLarge:
        error = std::string(option) + ": '" + text + "' is more samples than a 64-bit count holds";
        return false;
    }
    return false;
}

bool needLength(const char *option, const std::string &text, std::optional<uint64_t> total, std::string &error) {
    if (total) return true;
    error = std::string(option) + ": '" + text + "' counts from the end, but the length of the stream is not known";
    return false;
}

}  // namespace

bool resolveRange(const RangeArgs &args, uint32_t sampleRate, std::optional<uint64_t> totalFrames,
                  uint64_t framesPerBlock, uint32_t blockAlign, DecodeRange &range, std::string &error) {
    range = DecodeRange{};
    if (args.start) {
        TimeValue v;
        if (!convert("--start", *args.start, sampleRate, v, error)) return false;
        if (v.anchor == TimeAnchor::FromEnd) {
            if (!needLength("--start", *args.start, totalFrames, error)) return false;
            range.startFrame = *totalFrames > v.frames ? *totalFrames - v.frames : 0;
        } else {
            range.startFrame = v.frames;
        }
        // The decoder starts at the block holding the start: its byte
        // offset must be a number too.
        if (framesPerBlock != 0 && range.startFrame / framesPerBlock > kMax / blockAlign) {
            error = "--start: '" + *args.start + "' lies beyond any stream a 64-bit byte offset can reach";
            return false;
        }
    }
    if (args.duration) {
        TimeValue v;
        if (!convert("--duration", *args.duration, sampleRate, v, error)) return false;
        uint64_t end = 0;
        switch (v.anchor) {
        case TimeAnchor::Relative:
            if (v.frames > kMax - range.startFrame) {
                error = "--duration: '" + *args.duration + "' after --start '" + args.start.value_or("0") +
                        "' ends beyond the largest sample position (2^64 - 1)";
                return false;
            }
            end = range.startFrame + v.frames;
            break;
        case TimeAnchor::Absolute:
            end = v.frames;
            if (end < range.startFrame) {
                error = "--duration: '" + *args.duration + "' ends before --start '" + args.start.value_or("0") + "'";
                return false;
            }
            break;
        case TimeAnchor::FromEnd:
            if (!needLength("--duration", *args.duration, totalFrames, error)) return false;
            end = *totalFrames > v.frames ? *totalFrames - v.frames : 0;
            if (end < range.startFrame) end = range.startFrame;
            break;
        }
        range.frameCount = end - range.startFrame;
    }
    return true;
}

}  // namespace adpcmdec_tool
