/* SPDX-License-Identifier: MIT */
/* What a microcontroller host does with the two libraries, on a table of
   streams built here and on the bundled samples: the decoder fed in small
   calls, and the WAVE reader in the least memory it works in (through the
   I/O callbacks, as from an SD card or a network buffer, and from memory,
   as from flash), with 16-bit and float reads and seeks; and the default
   reader beside it where there is the RAM. Each stream gives one line of
   hashes that the board's run must repeat exactly from the host's; on the
   board itself every way of reading must give the samples of the decoder. */
#include "mcu_checks.h"

#include <adpcmdec_vorn.h>
#include <adpcmdec_wav.h>
#include <string.h>

/* ---- results ---- */

static int failures;

static void put_hex(uint32_t v) {
    char s[9];
    int i;
    for (i = 7; i >= 0; --i, v >>= 4) s[i] = "0123456789abcdef"[v & 15u];
    s[8] = '\0';
    mcu_write(s);
}

static void put_dec(uint64_t v) {
    char s[21];
    int i = 20;
    s[i] = '\0';
    do {
        s[--i] = (char)('0' + (int)(v % 10));
        v /= 10;
    } while (v != 0);
    mcu_write(s + i);
}

static void fail(const char *stream, const char *what) {
    mcu_write("# FAIL: ");
    mcu_write(stream);
    mcu_write(": ");
    mcu_write(what);
    mcu_write("\n");
    ++failures;
}

/* FNV-1a over the samples' little-endian bytes, whatever the platform's
   byte order. */
#define HASH_START 0x811C9DC5u
static uint32_t hash_byte(uint32_t h, uint32_t byte) { return (h ^ (byte & 0xFFu)) * 0x01000193u; }
static uint32_t hash_word(uint32_t h, uint32_t v, int bytes) {
    int i;
    for (i = 0; i < bytes; ++i, v >>= 8) h = hash_byte(h, v);
    return h;
}
static uint32_t hash_samples(uint32_t h, const int16_t *s, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) h = hash_word(h, (uint16_t)s[i], 2);
    return h;
}

/* ---- the table of streams ---- */

enum {
    WITH_FACT = 1,     /* a fact chunk that trims the last block's padding */
    WITH_LIST = 2,     /* a LIST chunk before the data */
    CUSTOM_PAIRS = 4,  /* Microsoft ADPCM: three custom coefficient pairs, predictors up to 11 */
    SIZE_UNKNOWN = 8,  /* data size 0 (a streaming writer) */
    AS_A_PIPE = 16,    /* the callbacks neither seek nor tell the size */
    WILD_HEADERS = 32, /* header fields no encoder writes: IMA indices above 88, deltas of 0x8000 and more */
};

typedef struct {
    const char *name;
    uint16_t tag; /* 2, 0x11 or 0x69 (Xbox ADPCM) */
    uint16_t channels;
    uint16_t blockAlign;
    uint32_t blocks;   /* whole blocks */
    uint32_t cutBytes; /* and a last block cut short after this many bytes */
    unsigned flags;
} StreamCase;

/* Every layout; the smallest blocks, the common ones, and blocks of 64 KiB,
   which the smallest reader's window holds a fraction of. */
static const StreamCase kCases[] = {
    {"ms_mono_256", 2, 1, 256, 12, 0, WITH_FACT},
    {"ms_mono_1024_custom_pairs", 2, 1, 1024, 6, 0, CUSTOM_PAIRS | WILD_HEADERS},
    {"ms_stereo_512_cut", 2, 2, 512, 10, 100, WITH_LIST},
    {"ms_stereo_15", 2, 2, 15, 300, 0, 0},
    {"ms_stereo_65535", 2, 2, 65535, 2, 3001, WITH_FACT},
    {"ima_mono_256", 0x11, 1, 256, 20, 0, WITH_FACT | WITH_LIST},
    {"ima_mono_36_wild", 0x11, 1, 36, 200, 7, WILD_HEADERS},
    {"ima_mono_65535", 0x11, 1, 65535, 3, 0, 0},
    {"ima_stereo_16", 0x11, 2, 16, 300, 0, 0},
    {"ima_stereo_2048", 0x11, 2, 2048, 6, 1000, WITH_FACT},
    {"ima_stereo_1024_pipe", 0x11, 2, 1024, 9, 0, SIZE_UNKNOWN | AS_A_PIPE},
    {"xbox_stereo_72", 0x69, 2, 72, 50, 0, WITH_FACT},
};

static uint32_t rng_state;
static uint32_t rng(void) {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

static uint8_t image[512 * 1024]; /* the WAVE file of the current case */
static size_t image_size;

static void put_le(size_t at, uint32_t v, int bytes) {
    int i;
    for (i = 0; i < bytes; ++i, v >>= 8) image[at + (size_t)i] = (uint8_t)v;
}
static void put_id(size_t at, const char *id) { memcpy(image + at, id, 4); }

static uint32_t frames_per_block(const StreamCase *c) {
    const uint32_t a = c->blockAlign;
    if (c->tag == 2) return c->channels == 1 ? 2 + 2 * (a - 7) : 2 + (a - 14);
    return c->channels == 1 ? 1 + 2 * (a - 4) : 1 + (a - 8) / 8 * 8;
}

/* Random block headers and codes, with headers as encoders write them
   (predictors 0..6, moderate deltas, indices 0..88) unless the case asks
   for more. */
static void fill_data(const StreamCase *c, uint8_t *d, size_t bytes) {
    size_t at, i;
    unsigned ch;
    for (i = 0; i < bytes; ++i) d[i] = (uint8_t)rng();
    for (at = 0; at < bytes; at += c->blockAlign) {
        uint8_t *h = d + at;
        for (ch = 0; ch < c->channels; ++ch) {
            if (c->tag == 2) {
                const size_t room = c->channels == 1 ? 7 : 14;
                if (at + room > bytes) break;
                h[ch] = (uint8_t)(rng() % ((c->flags & CUSTOM_PAIRS) != 0 ? 12u : 7u));
                if ((c->flags & WILD_HEADERS) == 0 || rng() % 4 != 0)
                    h[c->channels + 2 * ch + 1] = (uint8_t)(rng() % 8); /* delta below 0x800 */
            } else {
                uint8_t *idx = h + 4 * ch + 2;
                if (at + 4 * ch + 3 >= bytes) break;
                idx[0] = (uint8_t)((c->flags & WILD_HEADERS) != 0 && rng() % 3 == 0 ? 89 + rng() % 167 : rng() % 89);
                idx[1] = 0;
            }
        }
    }
}

/* The WAVE file of a case in `image`. */
static void build_stream(const StreamCase *c, unsigned index) {
    const uint32_t data_bytes = c->blocks * c->blockAlign + c->cutBytes;
    const uint32_t fpb = frames_per_block(c);
    uint16_t extra = 2;
    size_t at = 12, fmt_at;
    unsigned i;
    rng_state = 0x9E3779B9u ^ (index * 0x01000193u + 1u);
    put_id(0, "RIFF");
    put_id(8, "WAVE");
    if (c->tag == 2) extra = (uint16_t)(4 + 4 * ((c->flags & CUSTOM_PAIRS) != 0 ? 10 : 7));
    put_id(at, "fmt ");
    put_le(at + 4, 18u + extra, 4);
    fmt_at = at + 8;
    put_le(fmt_at, c->tag, 2);
    put_le(fmt_at + 2, c->channels, 2);
    put_le(fmt_at + 4, 22050, 4);
    put_le(fmt_at + 8, 22050u * c->blockAlign / fpb, 4);
    put_le(fmt_at + 12, c->blockAlign, 2);
    put_le(fmt_at + 14, 4, 2);
    put_le(fmt_at + 16, extra, 2);
    put_le(fmt_at + 18, c->tag == 0x69 ? 64 : fpb, 2);
    if (c->tag == 2) {
        static const int16_t pairs[10][2] = {{256, 0},    {512, -256}, {0, 0},      {192, 64}, {240, 0},
                                             {460, -208}, {392, -232}, {300, -100}, {-5, 7},   {-32768, -32768}};
        put_le(fmt_at + 20, (c->flags & CUSTOM_PAIRS) != 0 ? 10 : 7, 2);
        for (i = 0; i < (extra - 4u) / 4u; ++i) {
            put_le(fmt_at + 22 + 4 * i, (uint16_t)pairs[i][0], 2);
            put_le(fmt_at + 24 + 4 * i, (uint16_t)pairs[i][1], 2);
        }
    }
    at = fmt_at + 18 + extra;
    if ((c->flags & WITH_FACT) != 0) {
        /* Inside the last block: the encoder's padding trimmed. */
        const uint32_t last = c->cutBytes > 0 ? c->cutBytes : c->blockAlign;
        const uint32_t whole = c->cutBytes > 0 ? c->blocks : c->blocks - 1;
        put_id(at, "fact");
        put_le(at + 4, 4, 4);
        put_le(at + 8, whole * fpb + 1 + last / 3, 4);
        at += 12;
    }
    if ((c->flags & WITH_LIST) != 0) {
        put_id(at, "LIST");
        put_le(at + 4, 17, 4);
        memcpy(image + at + 8, "INFOISFT\x05\0\0\0mcu\0\0\0", 18); /* 17 bytes and a pad byte */
        at += 26;
    }
    put_id(at, "data");
    put_le(at + 4, (c->flags & SIZE_UNKNOWN) != 0 ? 0 : data_bytes, 4);
    at += 8;
    fill_data(c, image + at, data_bytes);
    at += data_bytes;
    if (at % 2 != 0) image[at++] = 0;
    put_le(4, (uint32_t)(at - 8), 4);
    image_size = at;
}

/* ---- inputs ---- */

/* A file in memory through the callbacks. */
typedef struct {
    const uint8_t *bytes;
    size_t size, pos;
} MemoryInput;

static size_t memory_read(void *user, void *buf, size_t n) {
    MemoryInput *in = (MemoryInput *)user;
    const size_t left = in->pos < in->size ? in->size - in->pos : 0;
    if (n > left) n = left;
    if (n == 0) return 0;
    memcpy(buf, in->bytes + in->pos, n);
    in->pos += n;
    return n;
}
static int memory_seek(void *user, uint64_t offset) {
    MemoryInput *in = (MemoryInput *)user;
    if (offset > (uint64_t)(size_t)-1) return -1;
    in->pos = (size_t)offset; /* beyond the end too, as fseek */
    return 0;
}
static uint64_t memory_size(void *user) { return ((MemoryInput *)user)->size; }

static size_t file_read(void *user, void *buf, size_t n) { return mcu_read((McuFile *)user, buf, n); }
static int file_seek(void *user, uint64_t offset) { return mcu_seek((McuFile *)user, offset); }
static uint64_t file_size(void *user) { return mcu_size((McuFile *)user); }

/* What a way of reading a stream needs: the I/O to open it again from its
   start (a file is rewound, a memory input restarted). */
typedef struct {
    const char *name;
    MemoryInput memory; /* bytes null: a file */
    McuFile *file;
    int pipe;
} Source;

static ADPCM_WavIO source_io(Source *s) {
    ADPCM_WavIO io;
    memset(&io, 0, sizeof io);
    if (s->file != NULL) {
        (void)mcu_seek(s->file, 0);
        io.read = file_read;
        io.seek = file_seek;
        io.size = file_size;
        io.user = s->file;
    } else {
        s->memory.pos = 0;
        io.read = memory_read;
        io.seek = s->pipe ? NULL : memory_seek;
        io.size = s->pipe ? NULL : memory_size;
        io.user = &s->memory;
    }
    return io;
}

/* ---- the ways of reading ---- */

/* Reader memory: the smallest reader, and the default one (about 130 KiB;
   checked before use), 8-byte aligned as a reader needs. */
static uint64_t small_mem[2048 / 8];
static uint64_t default_mem[(136 * 1024) / 8];

typedef struct {
    uint64_t frames;
    uint32_t hash;
    int32_t error;
} ReadResult;

/* Every frame in requests of `request` frames. */
static ReadResult read_all(ADPCM_WavReader *r, unsigned channels, size_t request) {
    static int16_t pcm[4096 * 2];
    ReadResult res = {0, HASH_START, ADPCM_WAV_OK};
    size_t got;
    while ((got = ADPCM_WavReadFrames(r, pcm, request)) > 0) {
        res.frames += got;
        res.hash = hash_samples(res.hash, pcm, got * channels);
    }
    res.error = ADPCM_WavLastError(r);
    return res;
}

static ADPCM_WavReader *open_small(Source *s, ADPCM_WavInfo *info, int32_t *err) {
    const uint32_t size = ADPCM_WavGetReaderSizeFor(1);
    ADPCM_WavIO io = source_io(s);
    if (size > sizeof small_mem) {
        *err = ADPCM_WAV_ERR_MEMORY;
        return NULL;
    }
    return ADPCM_WavOpenIn(small_mem, size, &io, info, err);
}

/* The decoder alone, fed the data in calls of at most 256 new bytes with
   the bytes it left offered again, into an output of 1 KiB; the hash of its
   first `compare` samples goes to `*prefix`. */
static uint32_t decode_alone(const Source *s, const ADPCM_WavInfo *info, uint64_t compare, uint32_t *prefix,
                             uint64_t *samples) {
    static uint16_t extra[ADPCM_WAV_EXTRA_KEPT / 2];
    static uint64_t state_mem[160 / 8];
    static uint8_t in[256 + 64];
    static int16_t out[512];
    ADPCM_FormatInfo fi;
    ADPCM_DecState *dec;
    uint32_t out_room = 0, state_size = 0, i, h = HASH_START;
    uint64_t at = info->dataOffset, end, n = 0;
    size_t held = 0;
    if (ADPCM_GetDecBufferSize(256, &out_room, &state_size) == 0 || state_size > sizeof state_mem) return 0;
    for (i = 0; i < ADPCM_WAV_EXTRA_KEPT / 2; ++i)
        extra[i] = (uint16_t)(info->extraData[2 * i] | info->extraData[2 * i + 1] << 8);
    memset(&fi, 0, sizeof fi);
    fi.formatTag = info->formatTag == 0x69 ? ADPCM_FORMAT_DVIADPCM : info->formatTag;
    fi.channels = info->channels;
    fi.sampleRate = info->sampleRate;
    fi.blockAlign = info->blockAlign;
    fi.bitsPerSample = info->bitsPerSample;
    fi.extraSize = (uint16_t)(info->extraSize < ADPCM_WAV_EXTRA_KEPT ? info->extraSize : ADPCM_WAV_EXTRA_KEPT);
    fi.extraData = extra;
    dec = ADPCM_InitDecoder(state_mem, &fi);
    if (dec == NULL) return 0;
    end = at + info->dataBytes;
    *prefix = HASH_START;
    for (;;) {
        size_t want = sizeof in - 64 - held, got = 0;
        uint32_t out_bytes = sizeof out, used;
        if (want > end - at) want = (size_t)(end - at);
        if (s->file != NULL) {
            if (want > 0 && mcu_seek(s->file, at) == 0) got = mcu_read(s->file, in + held, want);
            if (got == (size_t)-1) got = 0;
        } else {
            got = want;
            memcpy(in + held, s->memory.bytes + at, got);
        }
        at += got;
        used = ADPCM_Decode(dec, in, (uint32_t)(held + got), out, &out_bytes);
        for (i = 0; i < out_bytes / 2; ++i, ++n) {
            h = hash_word(h, (uint16_t)out[i], 2);
            if (n < compare) *prefix = h;
        }
        held = held + got - used;
        memmove(in, in + used, held);
        if (got == 0 && used == 0) break;
    }
    *samples = n;
    return h;
}

/* Float reads in odd requests from the smallest memory reader. */
static uint32_t read_floats(const Source *s, uint64_t *frames) {
    static float f[250 * 2];
    ADPCM_WavInfo info;
    int32_t err = 0;
    ADPCM_WavReader *r;
    uint32_t h = HASH_START;
    size_t got, i;
    *frames = 0;
    /* From memory no window is needed: the smallest reader less its window. */
    r = ADPCM_WavOpenMemoryIn(small_mem, ADPCM_WavGetReaderSizeFor(1) - 128, s->memory.bytes, s->memory.size, &info,
                              &err);
    if (r == NULL) return (uint32_t)err;
    while ((got = ADPCM_WavReadFramesF32(r, f, 250)) > 0) {
        for (i = 0; i < got * info.channels; ++i) {
            uint32_t bits;
            memcpy(&bits, &f[i], sizeof bits);
            h = hash_word(h, bits, 4);
        }
        *frames += got;
    }
    return h;
}

/* Seeks to the middle, near the start, the last frame, the end and past it,
   and back to the start, each followed by a read: the errors, positions and
   frames read all go into the hash. */
static uint32_t seek_around(ADPCM_WavReader *r, unsigned channels, uint64_t frames) {
    static int16_t pcm[300 * 2];
    const uint64_t targets[] = {frames / 2, 1, frames - 1, frames, frames + 1, 0};
    uint32_t h = HASH_START;
    unsigned t;
    for (t = 0; t < sizeof targets / sizeof targets[0]; ++t) {
        const int32_t err = ADPCM_WavSeekFrame(r, targets[t]);
        const size_t got = ADPCM_WavReadFrames(r, pcm, 300);
        h = hash_word(h, (uint32_t)err, 4);
        h = hash_word(h, (uint32_t)ADPCM_WavTellFrame(r), 4);
        h = hash_word(h, (uint32_t)got, 4);
        h = hash_samples(h, pcm, got * channels);
    }
    return h;
}

static void check_stream(Source *s) {
    ADPCM_WavInfo info;
    int32_t err = 0;
    ADPCM_WavReader *r = open_small(s, &info, &err);
    ReadResult small, big;
    uint32_t decoder, prefix = 0, floats = 0, seeks;
    uint64_t samples = 0, float_frames = 0;

    mcu_write(s->name);
    if (r == NULL) {
        mcu_write(" error=");
        put_dec((uint64_t)err);
        mcu_write("\n");
        return;
    }
    small = read_all(r, info.channels, 97);
    (void)ADPCM_WavGetInfo(r, &info); /* the counts are final after the end (a pipe) */
    decoder = decode_alone(s, &info, small.frames * info.channels, &prefix, &samples);
    seeks = seek_around(r, info.channels, small.frames);
    if (s->file == NULL && !s->pipe) floats = read_floats(s, &float_frames);

    mcu_write(" frames=");
    put_dec(small.frames);
    mcu_write(" warnings=");
    put_hex(info.warnings);
    mcu_write(" decoder=");
    put_hex(decoder);
    mcu_write(" reader=");
    put_hex(small.hash);
    mcu_write(" float=");
    put_hex(floats);
    mcu_write(" seeks=");
    put_hex(seeks);
    mcu_write("\n");

    /* On this platform: every way gives the decoder's samples. */
    if (small.error != ADPCM_WAV_OK || small.frames != info.frames) fail(s->name, "the smallest reader's count");
    if (prefix != small.hash || samples < small.frames * info.channels)
        fail(s->name, "the smallest reader and the decoder differ");
    {
        ADPCM_WavIO io = source_io(s);
        ADPCM_WavInfo info2;
        if (ADPCM_WavGetReaderSize() > sizeof default_mem) {
            fail(s->name, "the default reader outgrew its memory here");
            return;
        }
        r = ADPCM_WavOpenIn(default_mem, ADPCM_WavGetReaderSize(), &io, &info2, &err);
        big = r != NULL ? read_all(r, info.channels, 4096) : small;
        if (r == NULL || big.frames != small.frames || big.hash != small.hash)
            fail(s->name, "the default reader and the smallest differ");
    }
    if (s->file == NULL && !s->pipe && float_frames != small.frames) fail(s->name, "the float reads' count");
}

int mcu_run_checks(int files, char **paths) {
    unsigned c;
    int f;
    int32_t err = 0;
    ADPCM_WavInfo info;
    Source s;

    /* One byte less than the smallest reader is refused before anything is read. */
    memset(&s, 0, sizeof s);
    build_stream(&kCases[0], 0);
    s.memory.bytes = image;
    s.memory.size = image_size;
    {
        ADPCM_WavIO io = source_io(&s);
        if (ADPCM_WavOpenIn(small_mem, ADPCM_WavGetReaderSizeFor(1) - 1, &io, &info, &err) != NULL ||
            err != ADPCM_WAV_ERR_MEMORY)
            fail("memory", "a reader below the smallest size is not refused");
    }

    for (c = 0; c < sizeof kCases / sizeof kCases[0]; ++c) {
        build_stream(&kCases[c], c);
        memset(&s, 0, sizeof s);
        s.name = kCases[c].name;
        s.memory.bytes = image;
        s.memory.size = image_size;
        s.pipe = (kCases[c].flags & AS_A_PIPE) != 0;
        check_stream(&s);
    }
    for (f = 0; f < files; ++f) {
        const char *base = paths[f];
        const char *p;
        for (p = paths[f]; *p != '\0'; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        memset(&s, 0, sizeof s);
        s.name = base;
        s.file = mcu_open(paths[f]);
        if (s.file == NULL) {
            fail(base, "cannot be opened");
            continue;
        }
        check_stream(&s);
        mcu_close(s.file);
    }

    mcu_write("# reader memory: smallest ");
    put_dec(ADPCM_WavGetReaderSizeFor(1));
    mcu_write(" bytes (from memory ");
    put_dec(ADPCM_WavGetReaderSizeFor(1) - 128);
    mcu_write("), default ");
    put_dec(ADPCM_WavGetReaderSize());
    mcu_write(", decoder state 156\n");
    if (mcu_stack_used() > 0) {
        mcu_write("# deepest stack use: ");
        put_dec(mcu_stack_used());
        mcu_write(" bytes\n");
    }
    mcu_write(failures == 0 ? "# all checks passed\n" : "# some checks FAILED\n");
    return failures == 0 ? 0 : 1;
}
