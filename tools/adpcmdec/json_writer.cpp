// SPDX-License-Identifier: MIT
#include "json_writer.h"

#include <cstdio>

namespace adpcmdec_tool {
namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
std::size_t utf8Length(const std::string &s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    uint32_t cp = 0;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0)
        n = 2, cp = b & 0x1Fu;
    else if ((b & 0xF0) == 0xE0)
        n = 3, cp = b & 0x0Fu;
    else if ((b & 0xF8) == 0xF0)
        n = 4, cp = b & 0x07u;
    else
        return 0;
    // A sequence cut off by the end of the string is refused before any byte past it is read.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for C3 A9, cp starts as 3 and becomes 3 * 64 +
        // 0x29 = 0xE9.
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(u));
            out += esc;
        } else if (u >= 0x80) {
            const std::size_t n = utf8Length(text, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text, i, n);
            i += n;
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    return out + "\"";
}

void JsonObject::key(const char *k) {
    // An empty body means this is the first field. Keys are not compared, so adding one twice
    // writes it twice.
    if (!body_.empty()) body_ += ",";
    body_ += jsonString(k) + ":";
}

JsonObject &JsonObject::add(const char *k, const std::string &value) {
    key(k);
    body_ += jsonString(value);
    return *this;
}

JsonObject &JsonObject::add(const char *k, uint64_t value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

// A string literal would convert to bool before std::string, so the const char * overload in the
// class must stay.
JsonObject &JsonObject::add(const char *k, bool value) {
    key(k);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject &JsonObject::addNull(const char *k) {
    key(k);
    body_ += "null";
    return *this;
}

// The text goes in unquoted and unchecked: the caller must pass a valid JSON number, as an empty
// string would leave the key without a value.
JsonObject &JsonObject::addNumberText(const char *k, const std::string &number) {
    key(k);
    body_ += number;
    return *this;
}

JsonObject &JsonObject::addObject(const char *k, const JsonObject &value) {
    // The value is written out now, so fields added to it later do not appear here.
    key(k);
    body_ += value.text();
    return *this;
}

JsonObject &JsonObject::addArray(const char *k, const std::vector<JsonObject> &values) {
    key(k);
    body_ += "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) body_ += ',';
        body_ += values[i].text();
    }
    body_ += "]";
    return *this;
}

}  // namespace adpcmdec_tool
