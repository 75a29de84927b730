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

// [[hh:]mm:]ss[.frac]: one to three colon-separated digit runs, the last
// of which may be empty before a fraction.
bool isTimeSyntax(const std::string &text) {
    std::size_t pos = 0;
    int fields = 0;
    for (;;) {
        const std::size_t start = pos;
        while (pos < text.size() && isDigit(text[pos])) ++pos;
        ++fields;
        if (fields > 3) return false;
        if (pos < text.size() && text[pos] == ':') {
            if (pos == start) return false;
            ++pos;
            continue;
        }
        if (pos == text.size()) return pos > start;
        if (text[pos] != '.') return false;
        ++pos;
        const std::size_t frac = pos;
        while (pos < text.size() && isDigit(text[pos])) ++pos;
        return pos > frac && pos == text.size();
    }
}

// Digits beyond 64 bits are still a time, just too large a one.
bool tooManyDigits(const std::string &text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end > pos;
}

TimeError parseUnsignedTime(const std::string &text, uint32_t sampleRate, uint64_t &frames) {
    std::size_t pos = 0;
    if (!text.empty() && text.back() == 's') {
        uint64_t count = 0;
        if (!parseDigits(text, pos, count)) {
            std::size_t end = pos;
            while (end < text.size() && isDigit(text[end])) ++end;
            return end > pos && end == text.size() - 1 ? TimeError::TooLarge : TimeError::NotATime;
        }
        if (pos != text.size() - 1) return TimeError::NotATime;
        frames = count;
        return TimeError::None;
    }
    // The syntax first, so that an overflow is told apart from a typo.
    if (!isTimeSyntax(text)) return TimeError::NotATime;

    // Up to three colon-separated fields: hours, minutes, seconds.
    uint64_t fields[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        if (count == 3) return TimeError::NotATime;
        if (!parseDigits(text, pos, fields[count])) {
            if (tooManyDigits(text, pos)) return TimeError::TooLarge;
            // ".5": seconds may start at the fraction
            if (pos >= text.size() || text[pos] != '.') return TimeError::NotATime;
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
        if (!mulAdd(seconds, 60, fields[i], seconds)) return TimeError::TooLarge;

    // The fraction times the rate, rounded to the nearest sample with every
    // digit counted: Horner's rule from the last digit keeps the whole part
    // exact, and the digit that the first step carries out of it (0 to 9)
    // alone decides the rounding of halves up.
    std::size_t fracStart = pos, fracEnd = pos;
    if (pos < text.size() && text[pos] == '.') {
        fracStart = fracEnd = ++pos;
        while (fracEnd < text.size() && isDigit(text[fracEnd])) ++fracEnd;
        if (fracEnd == fracStart) return TimeError::NotATime;
        pos = fracEnd;
    }
    if (pos != text.size()) return TimeError::NotATime;
    uint64_t part = 0, carried = 0;
    // part < sampleRate < 2^32 throughout, so the sum fits in 64 bits.
    for (std::size_t i = fracEnd; i > fracStart; --i) {
        const uint64_t n = static_cast<uint64_t>(text[i - 1] - '0') * sampleRate + part;
        part = n / 10;
        carried = n % 10;
    }
    if (carried >= 5) ++part;

    uint64_t whole = 0;
    if (!mulAdd(seconds, sampleRate, 0, whole)) return TimeError::TooLarge;
    if (whole > kMax - part) return TimeError::TooLarge;
    frames = whole + part;
    return TimeError::None;
}

}  // namespace

TimeError parseTime(const std::string &text, uint32_t sampleRate, TimeValue &out) {
    out = TimeValue{};
    std::string rest = text;
    if (!rest.empty() && (rest[0] == '=' || rest[0] == '-')) {
        out.anchor = rest[0] == '=' ? TimeAnchor::Absolute : TimeAnchor::FromEnd;
        rest.erase(0, 1);
    }
    return parseUnsignedTime(rest, sampleRate, out.frames);
}

}  // namespace adpcmdec_tool
