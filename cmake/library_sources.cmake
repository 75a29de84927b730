# SPDX-License-Identifier: MIT
# Reads library_sources.txt, the one list of the libraries' sources, and
# makes a library target from it with the settings both libraries share.

set(ADPCMDEC_SOURCE_LIST "${PROJECT_SOURCE_DIR}/library_sources.txt")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ADPCMDEC_SOURCE_LIST}")

# The sources of library `name` (absolute paths) in `sources_var`, the
# list's include folders in `includes_var`.
function(adpcmdec_listed_sources name sources_var includes_var)
  file(STRINGS "${ADPCMDEC_SOURCE_LIST}" lines)
  set(section "")
  set(sources "")
  set(includes "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    elseif(line MATCHES "^\\[(.+)\\]$")
      set(section "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^include[ \t]+(.+)$")
      list(APPEND includes "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}")
    elseif(section STREQUAL name)
      list(APPEND sources "${PROJECT_SOURCE_DIR}/${line}")
    endif()
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "library_sources.txt lists no sources for ${name}")
  endif()
  set(${sources_var} "${sources}" PARENT_SCOPE)
  set(${includes_var} "${includes}" PARENT_SCOPE)
endfunction()

# A library of the listed sources: C++20 and no exceptions or RTTI on the
# target itself (a parent project's settings stay as they are), hidden
# symbols but the exports, and `building`/`static` as the macros that its
# public header's export branch tests (dllexport while it is built; a host
# of the static library neither imports from nor exports a DLL).
function(adpcmdec_add_library name building static)
  adpcmdec_listed_sources(${name} sources includes)
  add_library(${name} ${sources})
  add_library(adpcmdec_vorn::${name} ALIAS ${name})
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${includes})
  target_compile_definitions(${name} PRIVATE ${building})
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_compile_definitions(${name} PUBLIC ${static})
  endif()
  target_compile_features(${name} PRIVATE cxx_std_20)
  target_compile_options(${name} PRIVATE
    $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>:-fno-exceptions -fno-rtti>)
  target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:adpcmdec_vorn_warnings>)
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_EXTENSIONS OFF
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # Position-independent code lets the static archives go into shared
  # objects (the Python extension); bare metal has no loader, and its
  # absolute code is smaller.
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Generic")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  if(WIN32)
    # NAME.dll with the import library libNAME.dll.a (MinGW) or NAME.lib (MSVC).
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
endfunction()
