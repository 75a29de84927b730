# SPDX-License-Identifier: MIT
# The public header states the release as ADPCMDEC_VERSION_MAJOR/MINOR/PATCH
# for hosts that compile against it without CMake (and for the single-file
# drop); configuring fails when those differ from project(VERSION).
file(STRINGS "${PROJECT_SOURCE_DIR}/include/adpcmdec_vorn.h" _adpcmdec_version_lines
     REGEX "^#define ADPCMDEC_VERSION_(MAJOR|MINOR|PATCH) ")
foreach(_part MAJOR MINOR PATCH)
  set(_value "")
  foreach(_line IN LISTS _adpcmdec_version_lines)
    if(_line MATCHES "^#define ADPCMDEC_VERSION_${_part} +([0-9]+)$")
      set(_value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT _value STREQUAL "${PROJECT_VERSION_${_part}}")
    message(FATAL_ERROR "include/adpcmdec_vorn.h: ADPCMDEC_VERSION_${_part} is '${_value}', "
                        "project(VERSION) says ${PROJECT_VERSION_${_part}}")
  endif()
endforeach()
