// SPDX-License-Identifier: MIT
// Ends the x86 kernel text of one target (sse41_begin.h, avx2_begin.h,
// avx512_begin.h). No include guard.
#undef ADPCMDEC_X86_TARGET
#undef ADPCMDEC_X86_BUILT
#undef ADPCMDEC_LANE_TARGET
#undef ADPCMDEC_LANE_FN
#undef ADPCMDEC_X86_REG
#undef ADPCMDEC_X86
#undef ADPCMDEC_X86_SI
#ifdef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#pragma GCC diagnostic pop
#undef ADPCMDEC_X86_DIAGNOSTICS_PUSHED
#endif
