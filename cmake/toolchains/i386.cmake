# SPDX-License-Identifier: MIT
# 32-bit x86 (4-byte pointers) with Debian's g++-i686-linux-gnu, which
# installs beside the other cross compilers where g++-multilib does not.
# The binaries run natively, through the target's own dynamic loader.
set(ADPCMDEC_CROSS_TRIPLE i686-linux-gnu)
set(ADPCMDEC_CROSS_PROCESSOR i686)
set(ADPCMDEC_CROSS_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
