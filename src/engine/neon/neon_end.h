// SPDX-License-Identifier: MIT
// Closes the NEON part of a kernel file (neon_begin.h). No include guard.
#include "engine/back_end_builds.h"

#if ADPCMDEC_NEON_ASKED_AT_SETUP
#pragma GCC pop_options
#endif
