// SPDX-License-Identifier: MIT
// One JSON object on one line, for --info --json: strings escaped (and
// bytes that are not UTF-8, as file names may hold, replaced by U+FFFD),
// numbers as numbers, fields in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace adpcmdec_tool {

class JsonObject {
public:
    JsonObject &add(const char *key, const std::string &value);
    JsonObject &add(const char *key, const char *value) { return add(key, std::string(value)); }
    JsonObject &add(const char *key, uint64_t value);
    JsonObject &add(const char *key, bool value);
    JsonObject &addNull(const char *key);
    // A number already written out, such as "0.5".
    JsonObject &addNumberText(const char *key, const std::string &number);
    // A finished object such as {"a":1} as the value.
    JsonObject &addObject(const char *key, const JsonObject &value);
    // An array of finished objects as the value.
    JsonObject &addArray(const char *key, const std::vector<JsonObject> &values);
    std::string text() const { return "{" + body_ + "}"; }

private:
    void key(const char *k);
    std::string body_;
};

// `text` as a JSON string literal, quotes included.
std::string jsonString(const std::string &text);

}  // namespace adpcmdec_tool
