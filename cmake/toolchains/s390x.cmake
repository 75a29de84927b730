# SPDX-License-Identifier: MIT
# IBM Z, big-endian with 8-byte pointers, with Debian's g++-s390x-linux-gnu;
# binaries run under qemu-user.
set(ADPCMDEC_CROSS_TRIPLE s390x-linux-gnu)
set(ADPCMDEC_CROSS_PROCESSOR s390x)
set(ADPCMDEC_CROSS_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
