# SPDX-License-Identifier: MIT
# 32-bit ARM, hard-float ABI (armv7) with NEON (-mfpu=neon): NEON is part
# of the target, so the decoder uses it without asking the processor (on
# Debian's armhf baseline, cmake/toolchains/armhf.cmake, set-up asks).
# Debian's g++-arm-linux-gnueabihf; binaries run under qemu-user, whose
# default CPU has NEON.
set(ADPCMDEC_CROSS_TRIPLE arm-linux-gnueabihf)
set(ADPCMDEC_CROSS_PROCESSOR armv7l)
set(ADPCMDEC_CROSS_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)
set(CMAKE_C_FLAGS_INIT -mfpu=neon)
set(CMAKE_CXX_FLAGS_INIT -mfpu=neon)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
