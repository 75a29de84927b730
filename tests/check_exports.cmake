# SPDX-License-Identifier: MIT
# Fails unless LIB's dynamic symbol table defines exactly the five ADPCM_
# functions of the decoder, or with -DLIBRARY=wav the functions of the WAVE
# reader. Usage: cmake -DNM=nm -DLIB=path [-DLIBRARY=wav] -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(LIBRARY STREQUAL "wav")
  set(expected ADPCM_WavErrorText ADPCM_WavFormatName ADPCM_WavGetInfo ADPCM_WavGetReaderSize ADPCM_WavLastError
      ADPCM_WavOpen ADPCM_WavOpenMemory ADPCM_WavReadFrames ADPCM_WavSeekFrame ADPCM_WavTellFrame)
else()
  set(expected ADPCM_Decode ADPCM_FlushDecoder ADPCM_GetDecBufferSize ADPCM_GetDecVersion ADPCM_InitDecoder)
endif()
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols of ${LIB}:\n  ${names}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${names}")
