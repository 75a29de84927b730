/* SPDX-License-Identifier: MIT */
/* Arm semihosting: the debugger's (here qemu's) services that a bare-metal
   program reaches through BKPT 0xAB: the console, the host's files, the
   command line and the exit status. */
#ifndef ADPCMDEC_MCU_SEMIHOSTING_H
#define ADPCMDEC_MCU_SEMIHOSTING_H

#include <stddef.h>
#include <stdint.h>

/* SYS_OPEN modes: "rb" and "wb" (":tt" opened "wb" is standard output). */
#define SH_MODE_READ_BINARY 1
#define SH_MODE_WRITE 4

int sh_open(const char *path, int mode); /* a handle, or -1 */
int sh_close(int handle);
size_t sh_write(int handle, const void *buf, size_t n); /* bytes NOT written */
size_t sh_read(int handle, void *buf, size_t n);        /* bytes NOT read */
int sh_seek(int handle, uint32_t offset);               /* 0 on success */
long sh_flen(int handle);                               /* the file's size, or -1 */
int sh_get_cmdline(char *buf, size_t size);             /* 0 on success */
void sh_exit(int success) __attribute__((noreturn));

#endif
