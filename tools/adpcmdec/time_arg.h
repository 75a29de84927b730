// SPDX-License-Identifier: MIT
// Positions and lengths on the command line, in sox's syntax: seconds as
// [[hh:]mm:]ss[.frac], or a count of samples per channel followed by 's'.
#pragma once

#include <cstdint>
#include <string>

namespace adpcmdec_tool {

// Converts `text` to samples per channel at `sampleRate`, rounding a time to
// the nearest sample (halves up). Returns false for text that is not a time.
bool parseTimeToFrames(const std::string &text, uint32_t sampleRate, uint64_t &frames);

}  // namespace adpcmdec_tool
