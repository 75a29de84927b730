// SPDX-License-Identifier: MIT
// Hints for the compiler about conditions on a decoding step's serial chain.
#pragma once

// A condition whose outcome follows the data, not a pattern (a saturation
// in loud passages, the delta's floor in quiet ones): compiled as a
// conditional move rather than a branch that would mispredict.
#if defined(__clang__)
#define ADPCMDEC_UNPREDICTABLE(c) __builtin_unpredictable(c)
#elif defined(__GNUC__)
#define ADPCMDEC_UNPREDICTABLE(c) __builtin_expect_with_probability(!!(c), 1, 0.5)
#else
#define ADPCMDEC_UNPREDICTABLE(c) (c)
#endif

// A condition that real streams almost never meet.
#if defined(__GNUC__) || defined(__clang__)
#define ADPCMDEC_RARELY(c) __builtin_expect(!!(c), 0)
#else
#define ADPCMDEC_RARELY(c) (c)
#endif

// Where GNU-style inline assembly is at hand (x86-64 and aarch64), an empty
// asm statement that the compiler must assume changes `v`: it keeps a rare
// branch a branch (its body cannot become conditional moves on the chain)
// and keeps a sum formed where it stands, off the chain it is added to.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__aarch64__))
#define ADPCMDEC_OPAQUE(v) __asm__("" : "+r"(v))
#else
#define ADPCMDEC_OPAQUE(v) ((void)0)
#endif
