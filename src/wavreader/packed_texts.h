// SPDX-License-Identifier: MIT
// Texts one after another in one array, each ended by its NUL, the last by
// the array's own: a walk over them costs less code than a table of
// pointers costs data (and relocations). The error texts and the format
// names are kept so.
#pragma once

#include <cstddef>

namespace adpcmdec_wav {

// How many texts `packed` holds.
template <std::size_t N>
constexpr unsigned packedTextCount(const char (&packed)[N]) {
    unsigned n = 0;
    for (char c : packed) n += c == '\0';
    return n;
}

// The text that `index` others come before. One copy serves all packed
// texts (noinline).
[[gnu::noinline]] inline const char *packedTextAt(const char *packed, unsigned index) {
    for (; index > 0; --index)
        while (*packed++ != '\0') {
        }
    return packed;
}

}  // namespace adpcmdec_wav
