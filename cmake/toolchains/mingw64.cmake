# SPDX-License-Identifier: MIT
# 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix (the POSIX thread
# model, which std::thread needs); programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The compiler's runtime (libstdc++, libgcc, winpthread) linked in, so that
# the DLL and the programs need no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# Debian's wine64 puts its loader in /usr/lib/wine; the package "wine" adds
# the `wine` command on PATH.
find_program(ADPCMDEC_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(ADPCMDEC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ADPCMDEC_WINE})
endif()
