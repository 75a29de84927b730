// SPDX-License-Identifier: MIT
// Microsoft ADPCM in the sixteen AVX-512 lanes: the x86 kernel
// (ms_lanes_x86.h) in 512-bit registers. The step is bound by its serial
// chain (two multiplies, the pack and the unpack), not by throughput: twice
// the AVX2 lanes in one register take about the time of one AVX2 group,
// which is what two AVX2 groups in lockstep cannot, with sixteen registers
// for both groups' state and constants.
#include "engine/x86/avx512_lanes.h"
// The kernel for AVX-512: the target's names,
#include "engine/x86/avx512_begin.h"
// the kernel text,
#include "msadpcm/ms_lanes_x86.h"
// and the end of the names.
#include "engine/x86/target_end.h"
