// SPDX-License-Identifier: MIT
// Opens the NEON part of a kernel file, which neon_end.h closes: on 32-bit
// ARM builds that ask the processor at set-up (back_end_builds.h), the code
// between them compiles for NEON, and only that code, also when the files
// are joined into one (dist/). Include every other project header before
// this one, so that no code the portable paths share is compiled inside.
// No include guard: each NEON kernel file includes it.
#include "engine/back_end_builds.h"

#if ADPCMDEC_NEON_ASKED_AT_SETUP
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#endif
