# SPDX-License-Identifier: MIT
# What `cmake --install` puts into the prefix: the headers, the two libraries
# (the decoder and the WAVE reader; shared ones with their sonames, or static
# archives when BUILD_SHARED_LIBS is OFF), a pkg-config file for each, one
# CMake package and the adpcmdec tool.
include(CMakePackageConfigHelpers)

set(ADPCMDEC_VORN_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/adpcmdec_vorn" CACHE STRING
    "Where the CMake package files go, relative to the prefix")

install(TARGETS adpcmdec_vorn adpcmdec_wav EXPORT adpcmdec_vornTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${PROJECT_SOURCE_DIR}/include/adpcmdec_vorn.h" "${PROJECT_SOURCE_DIR}/include/adpcmdec_wav.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# share/doc/adpcmdec_vorn/: the licence travels with every binary install.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md" DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(BUILD_SHARED_LIBS AND NOT APPLE AND NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  # The installed WAVE reader finds the decoder beside it, also for a host
  # whose own run path the loader does not apply to libraries' needs.
  set_target_properties(adpcmdec_wav PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

if(TARGET adpcmdec)
  if(BUILD_SHARED_LIBS AND NOT APPLE AND NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    # Outside the system library directories the installed tool finds the
    # library of its own prefix, wherever the prefix is moved.
    file(RELATIVE_PATH _adpcmdec_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    set_target_properties(adpcmdec PROPERTIES INSTALL_RPATH "$ORIGIN/${_adpcmdec_bin_to_lib}")
  endif()
  install(TARGETS adpcmdec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package: find_package(adpcmdec_vorn) gives adpcmdec_vorn::adpcmdec_vorn
# and adpcmdec_vorn::adpcmdec_wav.
install(EXPORT adpcmdec_vornTargets NAMESPACE adpcmdec_vorn:: DESTINATION ${ADPCMDEC_VORN_CMAKE_DIR})
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/adpcmdec_vornConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/adpcmdec_vornConfig.cmake" INSTALL_DESTINATION ${ADPCMDEC_VORN_CMAKE_DIR})
# The C ABI stays compatible within a major version; the pointer size must match.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/adpcmdec_vornConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/adpcmdec_vornConfig.cmake" "${PROJECT_BINARY_DIR}/adpcmdec_vornConfigVersion.cmake"
  DESTINATION ${ADPCMDEC_VORN_CMAKE_DIR})

# pkg-config. Paths inside the prefix are written relative to ${prefix} so
# that a packager may override it; absolute install dirs stay absolute.
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(ADPCMDEC_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(ADPCMDEC_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
# A host of the static libraries (Windows) must not ask for a DLL import.
set(ADPCMDEC_PC_CFLAGS "")
set(ADPCMDEC_WAV_PC_CFLAGS "")
get_target_property(_adpcmdec_vorn_type adpcmdec_vorn TYPE)
if(_adpcmdec_vorn_type STREQUAL "STATIC_LIBRARY")
  set(ADPCMDEC_PC_CFLAGS " -DADPCMDEC_VORN_STATIC")
endif()
get_target_property(_adpcmdec_wav_type adpcmdec_wav TYPE)
if(_adpcmdec_wav_type STREQUAL "STATIC_LIBRARY")
  set(ADPCMDEC_WAV_PC_CFLAGS " -DADPCMDEC_WAV_STATIC")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/adpcmdec_vorn.pc.in" "${PROJECT_BINARY_DIR}/adpcmdec_vorn.pc" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/adpcmdec_wav.pc.in" "${PROJECT_BINARY_DIR}/adpcmdec_wav.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/adpcmdec_vorn.pc" "${PROJECT_BINARY_DIR}/adpcmdec_wav.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
