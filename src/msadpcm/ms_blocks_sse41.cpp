// SPDX-License-Identifier: MIT
// Microsoft ADPCM in the four SSE4.1 lanes: the x86 kernel (ms_lanes_x86.h)
// in 128-bit registers.
#include "engine/x86/sse41_lanes.h"
// The kernel for SSE4.1: the target's names,
#include "engine/x86/sse41_begin.h"
// the kernel text,
#include "msadpcm/ms_lanes_x86.h"
// and the end of the names.
#include "engine/x86/target_end.h"
