# SPDX-License-Identifier: MIT
# ADPCMDEC_SANITIZE: a comma-separated list of sanitizers (for example
# "address,undefined" or "thread") compiled into and linked with every target
# of the build. Any finding aborts the process, so a test that trips one fails.
set(ADPCMDEC_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
# The fuzz targets need the code they reach built with libFuzzer's coverage
# instrumentation, and find most with ASan and UBSan.
if(ADPCMDEC_BUILD_FUZZERS)
  if(NOT ADPCMDEC_SANITIZE)
    set(ADPCMDEC_SANITIZE address,undefined)
  endif()
  set(ADPCMDEC_SANITIZE "${ADPCMDEC_SANITIZE},fuzzer-no-link")
endif()
if(ADPCMDEC_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    message(FATAL_ERROR "ADPCMDEC_SANITIZE needs clang or gcc")
  endif()
  add_compile_options(-fsanitize=${ADPCMDEC_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ADPCMDEC_SANITIZE})
  # clang's check of calls through function pointers exports type_info
  # symbols of the function types from the library and needs the C++ runtime
  # in C programs linked with it. Every routine is called through the one
  # ADPCM_PutDataFn type, which the compiler already checks, so leave it out.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND ADPCMDEC_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=function)
    add_link_options(-fno-sanitize=function)
  endif()
endif()
