/* SPDX-License-Identifier: MIT */
#include "semihosting.h"

#include <string.h>

/* Has the debugger or emulator do file, command line and exit work by Arm semihosting. The
   wrappers pack their arguments into an array of words, and call() traps with the operation number
   and that array's address; the host's answer goes back unchanged. */
enum {
    SYS_OPEN = 0x01,
    SYS_CLOSE = 0x02,
    SYS_WRITE = 0x05,
    SYS_READ = 0x06,
    SYS_SEEK = 0x0A,
    SYS_FLEN = 0x0C,
    SYS_GET_CMDLINE = 0x15,
    SYS_EXIT = 0x18,
};
#define ADP_STOPPED_APPLICATION_EXIT 0x20026u
#define ADP_STOPPED_RUNTIME_ERROR_UNKNOWN 0x20023u

static uintptr_t call(uintptr_t op, const void *args) {
    register uintptr_t r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = args;
    /* The memory clobber makes the compiler store the argument words before the trap and reload
       any buffer the host filled. */
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

int sh_open(const char *path, int mode) {
    const uintptr_t args[3] = {(uintptr_t)path, (uintptr_t)mode, strlen(path)};
    return (int)call(SYS_OPEN, args);
}

int sh_close(int handle) {
    const uintptr_t args[1] = {(uintptr_t)handle};
    return (int)call(SYS_CLOSE, args);
}

size_t sh_write(int handle, const void *buf, size_t n) {
    const uintptr_t args[3] = {(uintptr_t)handle, (uintptr_t)buf, n};
    return call(SYS_WRITE, args);
}

size_t sh_read(int handle, void *buf, size_t n) {
    const uintptr_t args[3] = {(uintptr_t)handle, (uintptr_t)buf, n};
    /* The host answers with the bytes not read: 0 is a full read, n the end of the file. */
    return call(SYS_READ, args);
}

int sh_seek(int handle, uint32_t offset) {
    const uintptr_t args[2] = {(uintptr_t)handle, offset};
    return (int)call(SYS_SEEK, args);
}

long sh_flen(int handle) {
    const uintptr_t args[1] = {(uintptr_t)handle};
    return (long)call(SYS_FLEN, args);
}

int sh_get_cmdline(char *buf, size_t size) {
    /* Not const, as the host writes the length back into the second word. */
    uintptr_t args[2] = {(uintptr_t)buf, size};
    return (int)call(SYS_GET_CMDLINE, args);
}

void sh_exit(int success) {
    /* On 32-bit Arm the reason code is the argument itself. */
    call(SYS_EXIT,
         (const void *)(uintptr_t)(success ? ADP_STOPPED_APPLICATION_EXIT : ADP_STOPPED_RUNTIME_ERROR_UNKNOWN));
    for (;;) {
    }
}
