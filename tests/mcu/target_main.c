/* SPDX-License-Identifier: MIT */
/* The board's side of the test program: the host's files and standard
   output by semihosting, the file names from the semihosting command line
   (the program's own name first, then one argument a file). */
#include <string.h>

#include "mcu_checks.h"
#include "semihosting.h"

struct McuFile {
    int handle;
};

static struct McuFile files[4];
static int console = -1;

McuFile *mcu_open(const char *path) {
    unsigned i;
    for (i = 0; i < sizeof files / sizeof files[0]; ++i) {
        if (files[i].handle > 0) continue;
        files[i].handle = sh_open(path, SH_MODE_READ_BINARY);
        if (files[i].handle <= 0) {
            files[i].handle = 0;
            return NULL;
        }
        return &files[i];
    }
    return NULL;
}

size_t mcu_read(McuFile *f, void *buf, size_t n) {
    const size_t missed = sh_read(f->handle, buf, n);
    return missed > n ? (size_t)-1 : n - missed;
}

int mcu_seek(McuFile *f, uint64_t offset) {
    const long size = sh_flen(f->handle);
    /* Semihosting seeks within the file only; beyond its end, as fseek
       allows, the next read finds nothing. */
    if (size < 0 || offset > UINT32_MAX) return -1;
    return sh_seek(f->handle, offset > (uint64_t)size ? (uint32_t)size : (uint32_t)offset) == 0 ? 0 : -1;
}

uint64_t mcu_size(McuFile *f) {
    const long size = sh_flen(f->handle);
    return size < 0 ? UINT64_MAX : (uint64_t)size;
}

void mcu_close(McuFile *f) {
    (void)sh_close(f->handle);
    f->handle = 0;
}

void mcu_write(const char *text) {
    if (console < 0) console = sh_open(":tt", SH_MODE_WRITE);
    (void)sh_write(console, text, strlen(text));
}

int main(void) {
    static char line[1024];
    static char *args[16];
    int count = 0;
    char *p = line;
    if (sh_get_cmdline(line, sizeof line) != 0) line[0] = '\0';
    while (*p != '\0' && count < 16) {
        while (*p == ' ') *p++ = '\0';
        if (*p == '\0') break;
        args[count++] = p;
        while (*p != '\0' && *p != ' ') ++p;
    }
    return mcu_run_checks(count > 1 ? count - 1 : 0, args + 1);
}
