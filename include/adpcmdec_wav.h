// SPDX-License-Identifier: MIT
/*
 * libadpcmdec_wav: reads Microsoft ADPCM (format tag 2), IMA ADPCM (format
 * tag 0x11) and Xbox ADPCM (format tag 0x69: IMA ADPCM in blocks of 36 bytes
 * per channel) audio out of RIFF WAVE and RF64 files, with the exact frame
 * count and sample-accurate seeking, on top of libadpcmdec_vorn.
 *
 * A frame is one sample per channel; stereo frames come interleaved, left
 * first, as signed 16-bit samples in host byte order, or as floats
 * (ADPCM_WavReadFramesF32).
 *
 * The library allocates nothing, has no global mutable state and performs no
 * I/O of its own: a reader lives in caller memory (aligned for a pointer and
 * for a 64-bit integer) and takes its bytes from a memory block or from the
 * caller's read (and optional seek) callbacks. The default reader takes
 * ADPCM_WavGetReaderSize() bytes (about 130 KiB); one in less memory
 * (ADPCM_WavGetReaderSizeFor, ADPCM_WavOpenIn, ADPCM_WavOpenMemoryIn: from
 * about 1.3 KiB, decoder state included) gives the same samples, counts and
 * seek results in more and smaller decoder calls and reads. Different
 * readers may be used from different threads at once; calls on one reader
 * must not overlap. There is no close call: release the memory (and the
 * input) when done. The reader holds no pointers into itself, but it keeps
 * the callbacks, their user pointer and, for a memory input, the data
 * address: those must stay valid while the reader is used.
 *
 * Container rules:
 *  - "RIFF"/"WAVE" and "RF64"/"WAVE" (EBU Tech 3306; the 64-bit sizes of its
 *    ds64 chunk replace the 32-bit ones), also "BW64".
 *  - Chunks before the data chunk other than fmt, fact and ds64 are skipped,
 *    pad byte included, through the seek callback when there is one (so a
 *    huge LIST chunk costs no reading) and by reading otherwise; the reader
 *    lists them (ADPCM_WavChunkAt) without reading their bodies. Where the
 *    input can seek and the data chunk gives its size, the open also walks
 *    the chunk headers after the data (seeking over the bodies) and lists
 *    those chunks, then comes back to the data.
 *  - A data size of 0 or 0xFFFFFFFF (streaming writers) means "to the end of
 *    the input"; ADPCM_WAV_WARN_SIZE_UNKNOWN is set.
 *  - A data chunk that claims more bytes than the input holds is decoded as
 *    far as it goes; ADPCM_WAV_WARN_CUT_SHORT is set (at open when the input
 *    size is known, else when reading reaches the end).
 *  - WAVE_FORMAT_EXTENSIBLE with the Microsoft or IMA ADPCM sub-format, in
 *    both layouts written in the wild: the samples per block in the union
 *    word followed (Microsoft ADPCM) by the coefficient count and pairs after
 *    the sub-format GUID; or, as ffmpeg writes it, the valid bits (4) in the
 *    union word and the complete extra data of the plain format chunk after
 *    the GUID. The decoder gets the real extra data either way.
 *  - fact: a fact sample count trims the padded tail of the last block only
 *    when it falls inside the last block, that is when
 *    (blocks - 1) * framesPerBlock < fact <= blocks * framesPerBlock, with a
 *    last block cut short counted as the frames it holds. Any other fact
 *    (some writers store frames / 2 for IMA ADPCM stereo; 0 with a known
 *    data size) is ignored, every block is decoded, and
 *    ADPCM_WAV_WARN_FACT_IGNORED is set. Bytes after the last block count as
 *    a block only when they hold a block header. Only a fact chunk before the
 *    data chunk counts; a fact of 0 with a streaming data size is a
 *    streaming writer's placeholder and not applied. Without the input size
 *    (callbacks with no size, a pipe) the rule is settled when reading or
 *    seeking reaches the block the count falls in, or the end of the data;
 *    until then ADPCM_WavInfo.frames assumes that the data chunk is whole
 *    (UINT64_MAX when it gives no size) and ADPCM_WavGetInfo tells the
 *    final count.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef ADPCMDEC_WAV_H
#define ADPCMDEC_WAV_H

#include <stddef.h>
#include <stdint.h>

/*
 * On Windows the functions come from adpcmdec_wav.dll: the library's own
 * sources (ADPCMDEC_WAV_BUILDING) export them and hosts import them. A host
 * that links the static library or compiles the sources into itself defines
 * ADPCMDEC_WAV_STATIC (the CMake targets and the static pkg-config file do).
 * Elsewhere the library is built with hidden visibility and only these
 * functions are visible.
 */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ADPCMDEC_WAV_STATIC)
#define ADPCM_WAV_API
#elif defined(ADPCMDEC_WAV_BUILDING)
#define ADPCM_WAV_API __declspec(dllexport)
#else
#define ADPCM_WAV_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define ADPCM_WAV_API __attribute__((visibility("default")))
#else
#define ADPCM_WAV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A reader: opaque, lives in caller memory of ADPCM_WavGetReaderSize() bytes. */
typedef struct ADPCM_WavReader ADPCM_WavReader;

/* Caller I/O. */
typedef struct ADPCM_WavIO {
    /* Up to n bytes into buf; returns the count, which may be short before
     * the end (0 = end of input); (size_t)-1 on a read error. A count above
     * n is taken as a read error. */
    size_t (*read)(void *user, void *buf, size_t n);
    /* To an absolute byte offset of the input; 0 on success. Null when the
     * input cannot seek (a pipe): then forward seeks read and drop, and
     * backward seeks fail with ADPCM_WAV_ERR_SEEK_BACKWARD. */
    int (*seek)(void *user, uint64_t offset);
    void *user;
    /* Total bytes of the input (a file's size), or UINT64_MAX when not known.
     * May be null (size not known). With it, the frame count of a file that
     * is cut short or that gives no data size is exact at open. */
    uint64_t (*size)(void *user);
} ADPCM_WavIO;

/* Bits of ADPCM_WavInfo.warnings: the file is read, but is not quite what
 * its header says. */
#define ADPCM_WAV_WARN_CUT_SHORT 0x01u        /* the input ends before the data chunk's claimed size */
#define ADPCM_WAV_WARN_FACT_IGNORED 0x02u     /* the fact count does not fall inside the last block */
#define ADPCM_WAV_WARN_SIZE_UNKNOWN 0x04u     /* data size 0 or 0xFFFFFFFF: the data runs to the end */
#define ADPCM_WAV_WARN_PARTIAL_BLOCK 0x08u    /* the data ends inside a block */
#define ADPCM_WAV_WARN_FRAMES_PER_BLOCK 0x10u /* the declared samples per block differ from the block align's */
#define ADPCM_WAV_WARN_CHUNKS_LEFT_OUT 0x20u  /* more chunks than ADPCM_WAV_CHUNKS_LISTED: the first ones are listed */

/* ADPCM_WavInfo.container */
#define ADPCM_WAV_CONTAINER_RIFF 0u
#define ADPCM_WAV_CONTAINER_RF64 1u

/* Bytes of extra data that ADPCM_WavInfo.extraData keeps: the leading words
 * and up to 17 coefficient pairs, all the decoder ever reads. */
#define ADPCM_WAV_EXTRA_KEPT 72u

/* What the reader found. Fields the description does not give are 0, counts
 * that are not known are UINT64_MAX. */
typedef struct ADPCM_WavInfo {
    uint32_t formatTag; /* 2, 0x11 or 0x69, also when the file wraps it in WAVE_FORMAT_EXTENSIBLE */
    uint16_t channels;
    uint32_t sampleRate;
    uint16_t blockAlign;
    uint32_t framesPerBlock; /* frames one whole block decodes to (from blockAlign) */
    uint64_t frames;         /* exact frame count (the fact rule above); UINT64_MAX when unknown */
    uint64_t dataOffset;     /* input offset of the first data byte */
    uint64_t dataBytes;      /* data bytes present (claimed, or to the end of the input); UINT64_MAX when unknown */
    uint32_t warnings;       /* ADPCM_WAV_WARN_* bits */
    uint16_t bitsPerSample;
    uint16_t fileFormatTag;          /* the tag as written in the fmt chunk: 0xFFFE for WAVE_FORMAT_EXTENSIBLE */
    uint32_t container;              /* ADPCM_WAV_CONTAINER_RIFF or ADPCM_WAV_CONTAINER_RF64 */
    uint32_t channelMask;            /* WAVE_FORMAT_EXTENSIBLE's speaker mask; 0 otherwise */
    uint32_t declaredFramesPerBlock; /* word 0 of the extra data (samples per block; Xbox ADPCM: 64, the
                                        codes per channel, for 65 frames), 0 when absent */
    uint32_t coefficientPairs;       /* Microsoft ADPCM: word 1 of the extra data, 0 when absent */
    uint64_t factFrames;             /* the fact sample count as found (ds64's for RF64); UINT64_MAX when none */
    uint64_t dataBytesClaimed;       /* the data size the header gives; UINT64_MAX for 0 or 0xFFFFFFFF */
    uint32_t extraSize;              /* bytes of extra data as found (the decoder's view, see the container rules) */
    uint8_t extraData[ADPCM_WAV_EXTRA_KEPT]; /* its first bytes, little-endian as in the file */
} ADPCM_WavInfo;

/* Error codes. ADPCM_WavErrorText gives each a static English text. */
#define ADPCM_WAV_OK 0
#define ADPCM_WAV_ERR_ARGUMENT 1          /* null pointer, memory not aligned, no read callback */
#define ADPCM_WAV_ERR_READ 2              /* the read callback reported an error */
#define ADPCM_WAV_ERR_SEEK 3              /* the seek callback failed */
#define ADPCM_WAV_ERR_NOT_WAVE 4          /* not a RIFF (or RF64) WAVE file */
#define ADPCM_WAV_ERR_NO_FMT 5            /* the input ends before a fmt chunk */
#define ADPCM_WAV_ERR_FMT_AFTER_DATA 6    /* the data chunk comes before any fmt chunk */
#define ADPCM_WAV_ERR_NO_DATA 7           /* the input ends before a data chunk */
#define ADPCM_WAV_ERR_FMT_SHORT 8         /* fmt chunk below 16 bytes */
#define ADPCM_WAV_ERR_FMT_CUT 9           /* the input ends inside the fmt chunk */
#define ADPCM_WAV_ERR_FACT_CUT 10         /* the input ends inside the fact chunk */
#define ADPCM_WAV_ERR_DS64 11             /* RF64 without a usable ds64 chunk first */
#define ADPCM_WAV_ERR_EXTENSIBLE_SHORT 12 /* WAVE_FORMAT_EXTENSIBLE without its 22 bytes */
#define ADPCM_WAV_ERR_EXTENSIBLE_GUID 13  /* WAVE_FORMAT_EXTENSIBLE with a sub-format GUID of another family */
#define ADPCM_WAV_ERR_FORMAT 14           /* a format other than the ADPCMs above (info.formatTag names it) */
#define ADPCM_WAV_ERR_BITS 15             /* bits per sample other than 4 */
#define ADPCM_WAV_ERR_CHANNELS 16         /* other than 1 or 2 channels */
#define ADPCM_WAV_ERR_BLOCK_ALIGN_ZERO 17 /* block align 0 */
#define ADPCM_WAV_ERR_BLOCK_ALIGN 18      /* block align is not a block header and whole data units */
#define ADPCM_WAV_ERR_SAMPLE_RATE_ZERO 19 /* sample rate 0 */
#define ADPCM_WAV_ERR_DECODER 20          /* libadpcmdec_vorn refused the description */
#define ADPCM_WAV_ERR_SEEK_BACKWARD 21    /* a backward seek on input without a seek callback */
#define ADPCM_WAV_ERR_SEEK_PAST_END 22    /* a seek beyond the last frame */
#define ADPCM_WAV_ERR_CHUNK_SIZE 23       /* an RF64 chunk before the data whose size only a ds64 table gives */
#define ADPCM_WAV_ERR_MEMORY 24           /* too little memory for a reader, or for this stream's blocks (below) */
#define ADPCM_WAV_ERR_XBOX_BLOCK_ALIGN 25 /* Xbox ADPCM whose block align is not 36 bytes per channel */

/* Bytes of caller memory the default reader needs; a multiple of 16. */
ADPCM_WAV_API uint32_t ADPCM_WavGetReaderSize(void);

/* The smallest input window a reader works with. */
#define ADPCM_WAV_SMALLEST_WINDOW 128u

/*
 * Bytes of caller memory for a reader whose input window holds `windowBytes`
 * bytes (raised to ADPCM_WAV_SMALLEST_WINDOW); 0 asks for the default reader,
 * as ADPCM_WavGetReaderSize(). A multiple of 16; 0 when the size would not
 * fit 32 bits. ADPCM_WavGetReaderSizeFor(1) is the smallest reader for any
 * input. A memory input needs no window: ADPCM_WavOpenMemoryIn works in as
 * little as ADPCM_WavGetReaderSizeFor(1) - ADPCM_WAV_SMALLEST_WINDOW bytes.
 *
 * Any window serves every stream on memory and on input with a seek or a size
 * callback. On input with neither (a pipe), a stream with a fact count needs
 * a window that holds a whole block and the next block's header, which
 * ADPCM_WavGetReaderSizeFor(info.blockAlign + 16) always gives; with less,
 * the open refuses it with ADPCM_WAV_ERR_MEMORY and fills `info`.
 */
ADPCM_WAV_API uint32_t ADPCM_WavGetReaderSizeFor(uint32_t windowBytes);

/*
 * Opens a reader in `mem` (ADPCM_WavGetReaderSize() bytes, aligned for a
 * pointer and a 64-bit integer) on the input that `io` describes (copied; the
 * callbacks and user pointer must stay valid), positioned at the start of
 * the file: seek offsets are absolute, and the reader's first read is taken
 * as offset 0.
 * Reads the header up to the first data byte and fills `info` (may be null).
 * Returns `mem` as the reader, or null with *error (may be null) set to the
 * reason.
 *
 * When the refusal is about the stream's format (ADPCM_WAV_ERR_FORMAT,
 * _BITS, _CHANNELS, _BLOCK_ALIGN_ZERO, _BLOCK_ALIGN, _XBOX_BLOCK_ALIGN,
 * _SAMPLE_RATE_ZERO, _DECODER) or its blocks need a larger window
 * (ADPCM_WAV_ERR_MEMORY after the header was read), `info` still holds what the fmt chunk says (formatTag,
 * fileFormatTag, channels, sampleRate, blockAlign, bitsPerSample, extra data)
 * and, where the data chunk could be found, dataOffset, dataBytes,
 * dataBytesClaimed and factFrames; for the fixed-frame formats PCM (1), IEEE
 * float (3), A-law (6) and mu-law (7) also frames = dataBytes / blockAlign.
 * A host can describe such a file with it. After other refusals the fields of
 * `info` are unspecified.
 */
ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpen(void *mem, const ADPCM_WavIO *io, ADPCM_WavInfo *info, int32_t *error);

/* The same over `size` bytes of memory holding the whole file; the reader
 * reads them in place (they must stay valid) and never past `size`. */
ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpenMemory(void *mem, const void *data, size_t size, ADPCM_WavInfo *info,
                                                   int32_t *error);

/*
 * ADPCM_WavOpen and ADPCM_WavOpenMemory in `memSize` bytes of memory at
 * `mem`. Through the callbacks the reader takes the largest input window
 * that fits (ADPCM_WavGetReaderSizeFor); from memory it needs no window and
 * gives what it has to its stage of decoded samples. Less than the smallest
 * reader is refused with ADPCM_WAV_ERR_MEMORY before anything is read.
 */
ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpenIn(void *mem, uint32_t memSize, const ADPCM_WavIO *io, ADPCM_WavInfo *info,
                                               int32_t *error);
ADPCM_WAV_API ADPCM_WavReader *ADPCM_WavOpenMemoryIn(void *mem, uint32_t memSize, const void *data, size_t size,
                                                     ADPCM_WavInfo *info, int32_t *error);

/* What the reader knows now. Equal to what the open reported, except that
 * reading to the end fixes what the open could not know: frames, dataBytes
 * and the CUT_SHORT and FACT_IGNORED warnings (a reader with a larger window
 * may learn them sooner; at the end every reader knows the same). Returns 0,
 * or ADPCM_WAV_ERR_ARGUMENT for a null argument. */
ADPCM_WAV_API int32_t ADPCM_WavGetInfo(const ADPCM_WavReader *r, ADPCM_WavInfo *info);

/*
 * Reads up to `frames` frames to `out` (room for frames * channels samples),
 * interleaved, in host byte order, from the current position on, and returns
 * the count. Fewer than `frames` only at the end of the stream or on an
 * error (then ADPCM_WavLastError tells which). Any sequence of request sizes
 * yields the same samples as one request for the whole stream.
 */
ADPCM_WAV_API size_t ADPCM_WavReadFrames(ADPCM_WavReader *r, int16_t *out, size_t frames);

/*
 * The same frames as floats: each sample divided by 32768 (-1.0 to
 * 0.999969), the scaling of libsndfile and soundfile. Same positions, counts
 * and errors as ADPCM_WavReadFrames; the two may be mixed on one reader in
 * any order and give together the samples of one full decode.
 */
ADPCM_WAV_API size_t ADPCM_WavReadFramesF32(ADPCM_WavReader *r, float *out, size_t frames);

/*
 * Moves to `frame` (0 is the first); the next read starts there, with the
 * samples a full decode has there. With a seek callback (or from memory) the
 * cost does not grow with the distance: the input moves to the block that
 * holds the frame and the frames before it in that block are decoded and
 * dropped. Without a seek callback a forward seek reads and drops; one to a
 * frame before the current position fails with ADPCM_WAV_ERR_SEEK_BACKWARD.
 * A frame equal to the frame count moves to the end; one beyond it fails with
 * ADPCM_WAV_ERR_SEEK_PAST_END (on input of unknown length the reader looks at
 * most one block ahead to tell, or, without a seek callback, decodes on to
 * the frame). A failed seek leaves the position as it was, except that on
 * input without a seek callback a seek past the end leaves the reader at the
 * end of the stream unless the frame is beyond what the data chunk's size
 * claims (or, without one, what any input could hold). Returns 0 or the
 * error code (also kept for ADPCM_WavLastError).
 */
ADPCM_WAV_API int32_t ADPCM_WavSeekFrame(ADPCM_WavReader *r, uint64_t frame);

/* The frame the next read starts at. UINT64_MAX for a null reader. */
ADPCM_WAV_API uint64_t ADPCM_WavTellFrame(const ADPCM_WavReader *r);

/* The error of the last ADPCM_WavReadFrames or ADPCM_WavSeekFrame call on
 * this reader: 0 when it succeeded, or when a read returned fewer frames only
 * because the stream ended (0 as well right after the open). Each of those
 * calls replaces it, so an earlier failure (a seek past the end) is not
 * reported for a later read. ADPCM_WAV_ERR_ARGUMENT for a null reader. */
ADPCM_WAV_API int32_t ADPCM_WavLastError(const ADPCM_WavReader *r);

/* Chunks other than fmt, fact, data and ds64, in their order in the file:
 * those before the data chunk, then those after it where the input can seek
 * (memory, or a seek callback) and the data chunk gives its size. Ids are the
 * four bytes as found; `offset` is the input offset of the chunk's body (its
 * 8-byte header just before it) and `size` the body's bytes as the header
 * gives them (without the pad byte), cut to what the input holds where its
 * size is known. The reader reads no chunk body: a host reads the bytes it
 * wants through its own I/O or from memory. At most ADPCM_WAV_CHUNKS_LISTED
 * are listed (ADPCM_WAV_WARN_CHUNKS_LEFT_OUT when a file has more). A walk
 * after the data stops at the end of the input, at a chunk size that only a
 * ds64 table gives, or at bytes that are not a chunk header (an id of other
 * than printable ASCII). */
#define ADPCM_WAV_CHUNKS_LISTED 32u
typedef struct ADPCM_WavChunk {
    char id[4];      /* e.g. "LIST", "cue ", "smpl"; not terminated */
    uint64_t offset; /* input offset of the body */
    uint64_t size;   /* body bytes */
} ADPCM_WavChunk;

/* How many chunks the reader lists; 0 for a null reader. */
ADPCM_WAV_API uint32_t ADPCM_WavChunkCount(const ADPCM_WavReader *r);

/* Chunk `index` (from 0) into *chunk. 0, or ADPCM_WAV_ERR_ARGUMENT for a
 * null argument or an index at or beyond ADPCM_WavChunkCount. */
ADPCM_WAV_API int32_t ADPCM_WavChunkAt(const ADPCM_WavReader *r, uint32_t index, ADPCM_WavChunk *chunk);

/* A static English text for an error code; never null ("unknown error" for
 * codes not listed above). */
ADPCM_WAV_API const char *ADPCM_WavErrorText(int32_t error);

/* A static English name for a WAVE format tag ("PCM", "Microsoft ADPCM",
 * "IMA ADPCM", "MPEG layer 3", ...); never null ("unknown format"). */
ADPCM_WAV_API const char *ADPCM_WavFormatName(uint32_t formatTag);

#ifdef __cplusplus
}
#endif

#endif /* ADPCMDEC_WAV_H */
