// SPDX-License-Identifier: MIT
#include "time_arg.h"

#include <limits>

namespace adpcmdec_tool {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of decimal digits; false when empty or beyond 64 bits.
bool parseDigits(const std::string &text, std::size_t &pos, uint64_t &value) {
    const std::size_t start = pos;
    value = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        const auto digit = static_cast<uint64_t>(text[pos] - '0');
        if (value > (kMax - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return pos > start;
}

bool mulAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t &out) {
    if (b != 0 && a > (kMax - c) / b) return false;
    out = a * b + c;
    return true;
}

}  // namespace

bool parseTimeToFrames(const std::string &text, uint32_t sampleRate, uint64_t &frames) {
    std::size_t pos = 0;
    if (!text.empty() && text.back() == 's') {
        uint64_t count = 0;
        if (!parseDigits(text, pos, count) || pos != text.size() - 1) return false;
        frames = count;
        return true;
    }

    // Up to three colon-separated fields: hours, minutes, seconds.
    uint64_t fields[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        if (count == 3) return false;
        if (!parseDigits(text, pos, fields[count])) {
            // ".5": seconds may start at the fraction
            if (pos >= text.size() || text[pos] != '.') return false;
            ++count;
            break;
        }
        ++count;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            continue;
        }
        break;
    }
    uint64_t seconds = 0;
    for (int i = 0; i < count; ++i)
        if (!mulAdd(seconds, 60, fields[i], seconds)) return false;

    // The fraction is kept to nine digits (a nanosecond), exact below that.
    uint64_t fraction = 0, scale = 1;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        for (; pos < text.size() && isDigit(text[pos]); ++pos) {
            if (scale == 1000000000) continue;
            fraction = fraction * 10 + static_cast<uint64_t>(text[pos] - '0');
            scale *= 10;
        }
        if (pos == start) return false;
    }
    if (pos != text.size()) return false;

    uint64_t whole = 0;
    if (!mulAdd(seconds, sampleRate, 0, whole)) return false;
    // fraction < 1e9 and sampleRate < 2^32, so the product fits in 64 bits.
    const uint64_t part = (fraction * sampleRate + scale / 2) / scale;
    if (whole > kMax - part) return false;
    frames = whole + part;
    return true;
}

}  // namespace adpcmdec_tool
