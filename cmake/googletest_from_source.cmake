# SPDX-License-Identifier: MIT
# GoogleTest built from its source tree for the target, for cross builds
# (Debian's libgtest-dev ships host binaries only, and its sources in
# /usr/src/googletest). Provides the GTest:: targets that find_package gives.
set(ADPCMDEC_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Static, so that test binaries run under an emulator need no extra library path.
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${ADPCMDEC_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
unset(BUILD_SHARED_LIBS)  # the cache value applies again
foreach(_gtest_lib gtest gtest_main gmock gmock_main)
  if(TARGET ${_gtest_lib} AND NOT TARGET GTest::${_gtest_lib})
    add_library(GTest::${_gtest_lib} ALIAS ${_gtest_lib})
  endif()
endforeach()
