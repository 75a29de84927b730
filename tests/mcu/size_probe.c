/* SPDX-License-Identifier: MIT */
/* Every function of both libraries, linked into a program of its own as a
   firmware would link them (unused sections dropped, one copy of each
   inline function), so that code-size.sh can count what each library
   takes. Never run. */
#include <adpcmdec_vorn.h>
#include <adpcmdec_wav.h>

typedef void (*AnyFunction)(void);

__attribute__((used)) const AnyFunction adpcmdec_every_function[] = {
    (AnyFunction)ADPCM_GetDecVersion,       (AnyFunction)ADPCM_GetDecBufferSize,
    (AnyFunction)ADPCM_InitDecoder,         (AnyFunction)ADPCM_Decode,
    (AnyFunction)ADPCM_FlushDecoder,        (AnyFunction)ADPCM_WavGetReaderSize,
    (AnyFunction)ADPCM_WavGetReaderSizeFor, (AnyFunction)ADPCM_WavOpen,
    (AnyFunction)ADPCM_WavOpenIn,           (AnyFunction)ADPCM_WavOpenMemory,
    (AnyFunction)ADPCM_WavOpenMemoryIn,     (AnyFunction)ADPCM_WavGetInfo,
    (AnyFunction)ADPCM_WavReadFrames,       (AnyFunction)ADPCM_WavReadFramesF32,
    (AnyFunction)ADPCM_WavSeekFrame,        (AnyFunction)ADPCM_WavTellFrame,
    (AnyFunction)ADPCM_WavLastError,        (AnyFunction)ADPCM_WavChunkCount,
    (AnyFunction)ADPCM_WavChunkAt,          (AnyFunction)ADPCM_WavErrorText,
    (AnyFunction)ADPCM_WavFormatName,
};

void reset_handler(void);
void reset_handler(void) {
    for (;;) {
    }
}
