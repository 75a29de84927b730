// SPDX-License-Identifier: MIT
// Positions and lengths on the command line, in sox's syntax: seconds as
// [[hh:]mm:]ss[.frac], or a count of samples per channel followed by 's';
// a leading '=' makes a --duration an absolute end position, a leading '-'
// counts from the end of the stream.
#pragma once

#include <cstdint>
#include <string>

namespace adpcmdec_tool {

enum class TimeAnchor {
    Relative,  // a position from the start, a length after --start
    Absolute,  // '=': a position from the start of the stream
    FromEnd,   // '-': a position before the end of the stream
};

enum class TimeError { None, NotATime, TooLarge };

struct TimeValue {
    TimeAnchor anchor = TimeAnchor::Relative;
    uint64_t frames = 0;  // samples per channel
};

// Converts `text` to samples per channel at `sampleRate`, rounding a time to
// the nearest sample (halves up). TooLarge when it does not fit 64 bits.
TimeError parseTime(const std::string &text, uint32_t sampleRate, TimeValue &out);

}  // namespace adpcmdec_tool
