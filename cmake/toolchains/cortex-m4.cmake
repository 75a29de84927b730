# SPDX-License-Identifier: MIT
# Bare-metal Cortex-M4 with an FPU (ARMv7E-M, Thumb-2, hard-float ABI) with
# Debian's gcc-arm-none-eabi and libnewlib-arm-none-eabi: the two libraries
# as static archives, portable code only (no back-end has lanes there). The
# test program in tests/mcu/ runs on qemu-system-arm's mps2-an386 board
# (a Cortex-M4 with 4 MiB of RAM) and talks to the host by semihosting,
# through tests/mcu/run-on-mps2.sh as the emulator.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR cortex-m4)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_AR arm-none-eabi-ar)
set(CMAKE_RANLIB arm-none-eabi-ranlib)
set(CMAKE_SIZE arm-none-eabi-size)
# No operating system to link a test executable for: compiler checks build
# static libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(_adpcmdec_m4 "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${_adpcmdec_m4}")
set(CMAKE_CXX_FLAGS_INIT "${_adpcmdec_m4}")
set(CMAKE_ASM_FLAGS_INIT "${_adpcmdec_m4}")
# newlib-nano for memcpy and memset; no system calls (the test program's
# output goes by semihosting, tests/mcu/semihosting.c).
set(CMAKE_EXE_LINKER_FLAGS_INIT "--specs=nano.specs --specs=nosys.specs -Wl,--gc-sections")
set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-none-eabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/mcu/run-on-mps2.sh)
