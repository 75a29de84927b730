/* SPDX-License-Identifier: MIT */
/* The checks of the microcontroller test program, written once for the
   board and for the host that makes the expected results. Each platform
   gives them its files and its standard output (target_main.c by
   semihosting, host_main.c by stdio). */
#ifndef ADPCMDEC_MCU_CHECKS_H
#define ADPCMDEC_MCU_CHECKS_H

#include <stddef.h>
#include <stdint.h>

typedef struct McuFile McuFile;

/* A file of the host, read-only; null when it cannot be opened. */
McuFile *mcu_open(const char *path);
/* As ADPCM_WavIO's callbacks: bytes read ((size_t)-1 on an error), 0 on
   success, the size. */
size_t mcu_read(McuFile *f, void *buf, size_t n);
int mcu_seek(McuFile *f, uint64_t offset);
uint64_t mcu_size(McuFile *f);
void mcu_close(McuFile *f);
/* Text to standard output. */
void mcu_write(const char *text);
/* Deepest stack use so far in bytes; 0 where the platform cannot tell. */
size_t mcu_stack_used(void);

/* Decodes the built-in table of streams and each file named, in every way
   a microcontroller host would, and writes one line of results per stream
   (lines starting with '#' tell what differs between platforms: memory and
   stack). 0 when every check on this platform passed. */
int mcu_run_checks(int files, char **paths);

#endif
