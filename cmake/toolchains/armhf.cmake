# SPDX-License-Identifier: MIT
# 32-bit ARM, hard-float ABI (armv7), with Debian's g++-arm-linux-gnueabihf;
# binaries run under qemu-user.
set(ADPCMDEC_CROSS_TRIPLE arm-linux-gnueabihf)
set(ADPCMDEC_CROSS_PROCESSOR armv7l)
set(ADPCMDEC_CROSS_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
