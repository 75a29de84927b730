// SPDX-License-Identifier: MIT
// Choosing a back-end by its name in the back-end table (back_ends.h), for
// the tests, fuzzers and benchmarks that run each in turn and for the
// bindings' report of what they run. Outside the library, this is the one
// place that reads or writes a decoder's back-end. It works through the
// public set-up call, so it serves a shared library too.
#pragma once

#include <cstddef>
#include <string_view>

#include "adpcmdec_vorn.h"
#include "engine/back_ends.h"
#include "engine/dec_state.h"

namespace adpcmdec_back_ends {

using namespace adpcmdec_vorn;

inline const char *backEndName(const ADPCM_DecState &st) {
    return st.backEnd < kBackEndCount ? kBackEnds[st.backEnd].name : "unknown";
}

// The back-ends a decoder set up on this machine can run, widest first:
// set-up's choice, then each narrower row that this build compiles; the
// portable code last.
struct BackEndNames {
    const char *names[kBackEndCount];
    std::size_t count;
    const char *const *begin() const { return names; }
    const char *const *end() const { return names + count; }
};

inline BackEndNames runnableBackEnds() {
    alignas(16) unsigned char mem[kStateSize + 4];
    ADPCM_FormatInfo info{};
    info.formatTag = ADPCM_FORMAT_DVIADPCM;
    info.channels = 1;
    info.sampleRate = 8000;
    info.blockAlign = 256;
    info.bitsPerSample = 4;
    const ADPCM_DecState *st = ADPCM_InitDecoder(mem, &info);
    BackEndNames out{};
    auto b = st != nullptr && st->backEnd < kBackEndCount ? static_cast<BackEnd>(st->backEnd) : BackEnd::portable;
    for (;;) {
        const BackEndRow &row = backEndRow(b);
        if (row.built) out.names[out.count++] = row.name;
        if (b == BackEnd::portable) return out;
        b = row.narrower;
    }
}

// The back-end set-up chooses on this machine.
inline const char *detectedBackEndName() { return runnableBackEnds().names[0]; }

// Makes the decoder at `st` run the named back-end from now on; false, and
// nothing changed, when this machine cannot run it.
inline bool forceBackEnd(ADPCM_DecState &st, std::string_view name) {
    for (const char *runnable : runnableBackEnds()) {
        if (name != runnable) continue;
        for (const BackEndRow &row : kBackEnds)
            if (name == row.name) st.backEnd = static_cast<uint8_t>(row.id);
        return true;
    }
    return false;
}

}  // namespace adpcmdec_back_ends
