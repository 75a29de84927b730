/* SPDX-License-Identifier: MIT */
/* The host's side of the test program: files and standard output by stdio.
   Usage: adpcmdec_mcu_checks [FILE.wav...] */
#define _POSIX_C_SOURCE 200112L /* fseeko */
#include <stdio.h>
#include <sys/types.h>

#include "mcu_checks.h"

/* Carries each McuFile as a cast FILE pointer, so the checks run on stdio and the opaque type is
   never dereferenced here. */
McuFile *mcu_open(const char *path) { return (McuFile *)fopen(path, "rb"); }

size_t mcu_read(McuFile *f, void *buf, size_t n) {
    const size_t got = fread(buf, 1, n, (FILE *)f);
    /* Bytes read before an error are still returned; (size_t)-1 comes only when nothing was read,
       and a plain end of file gives 0. */
    return got == 0 && ferror((FILE *)f) ? (size_t)-1 : got;
}

int mcu_seek(McuFile *f, uint64_t offset) { return fseeko((FILE *)f, (off_t)offset, SEEK_SET); }

uint64_t mcu_size(McuFile *f) {
    /* The position is put back afterwards, so asking the size between reads does not disturb them. */
    const off_t at = ftello((FILE *)f);
    off_t size;
    if (at < 0 || fseeko((FILE *)f, 0, SEEK_END) != 0) return UINT64_MAX;
    size = ftello((FILE *)f);
    if (fseeko((FILE *)f, at, SEEK_SET) != 0 || size < 0) return UINT64_MAX;
    return (uint64_t)size;
}

void mcu_close(McuFile *f) { fclose((FILE *)f); }

void mcu_write(const char *text) { fputs(text, stdout); }

size_t mcu_stack_used(void) { return 0; }

int main(int argc, char **argv) { return mcu_run_checks(argc - 1, argv + 1); }
