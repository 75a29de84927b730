# SPDX-License-Identifier: MIT
# 64-bit ARM with Debian's g++-aarch64-linux-gnu; binaries run under qemu-user.
set(ADPCMDEC_CROSS_TRIPLE aarch64-linux-gnu)
set(ADPCMDEC_CROSS_PROCESSOR aarch64)
set(ADPCMDEC_CROSS_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
