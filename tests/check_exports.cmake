# SPDX-License-Identifier: MIT
# Fails unless LIB's dynamic symbol table (ELF) or export table (PE, a
# Windows DLL) defines exactly the five ADPCM_ functions of the decoder, or
# with -DLIBRARY=wav the functions of the WAVE reader.
# Usage: cmake -DNM=nm -DLIB=path [-DLIBRARY=wav] -P check_exports.cmake
#        cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DLIB=path.dll [-DLIBRARY=wav] -P check_exports.cmake
set(names)
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIB}")
  endif()
  # The names follow "[Ordinal/Name Pointer] Table" as "\t[   0] Name" lines.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" table "${out}")
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" entries "${table}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIB}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}")
    list(APPEND names "${name}")
  endforeach()
endif()
list(SORT names)
if(LIBRARY STREQUAL "wav")
  set(expected ADPCM_WavChunkAt ADPCM_WavChunkCount ADPCM_WavErrorText ADPCM_WavFormatName ADPCM_WavGetInfo
      ADPCM_WavGetReaderSize ADPCM_WavGetReaderSizeFor ADPCM_WavLastError ADPCM_WavOpen ADPCM_WavOpenIn
      ADPCM_WavOpenMemory ADPCM_WavOpenMemoryIn ADPCM_WavReadFrames ADPCM_WavReadFramesF32 ADPCM_WavSeekFrame
      ADPCM_WavTellFrame)
else()
  set(expected ADPCM_Decode ADPCM_FlushDecoder ADPCM_GetDecBufferSize ADPCM_GetDecVersion ADPCM_InitDecoder)
endif()
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols of ${LIB}:\n  ${names}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${names}")
