// SPDX-License-Identifier: MIT
// Set-up's choice of back-end: what the processor offers, and the first row
// of the table that uses it.
#pragma once

#include <cstdint>

#include "engine/back_ends.h"

namespace adpcmdec_vorn {

// The CpuFeature bits of this processor (and operating system) that this
// build has code for.
uint32_t detectCpuFeatures();

// The widest back-end that this build compiles and a processor with
// `features` runs.
constexpr BackEnd pickBackEnd(uint32_t features) {
    for (const BackEndRow &row : kBackEnds)
        if (row.built && (row.needs & features) == row.needs) return row.id;
    return BackEnd::portable;
}

static_assert(pickBackEnd(0) == BackEnd::portable);

}  // namespace adpcmdec_vorn
