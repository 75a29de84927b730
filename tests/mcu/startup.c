/* SPDX-License-Identifier: MIT */
/* Start-up of the test program on a Cortex-M4 board: the vector table, the
   copy of initialised data, the cleared static buffers, the FPU switched on
   (float reads use it), and a painted stack, so that the program can tell
   how deep the calls went. */
#include <stddef.h>
#include <stdint.h>

#include "mcu_checks.h"
#include "semihosting.h"

extern uint32_t data_start[], data_end[], data_load[], bss_start[], bss_end[];
extern uint32_t stack_limit[], stack_top[];
int main(void);

#define STACK_PAINT 0xA5A5A5A5u

void reset_handler(void) __attribute__((noreturn));
static void fault_handler(void);

/* The initial stack pointer, then the reset and fault handlers. */
__attribute__((section(".vectors"), used)) static const uintptr_t vectors[16] = {
    (uintptr_t)stack_top,     (uintptr_t)reset_handler, (uintptr_t)fault_handler, (uintptr_t)fault_handler,
    (uintptr_t)fault_handler, (uintptr_t)fault_handler, (uintptr_t)fault_handler,
};

static void fault_handler(void) {
    mcu_write("# FAIL: processor fault\n");
    sh_exit(0);
}

void reset_handler(void) {
    uint32_t *p;
    const uint32_t *s;
    uint32_t sp;
    for (p = data_start, s = data_load; p < data_end;) *p++ = *s++;
    for (p = bss_start; p < bss_end;) *p++ = 0;
    /* CPACR: full access to CP10 and CP11, the FPU. */
    *(volatile uint32_t *)0xE000ED88u |= 0xFu << 20;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
    __asm__ volatile("mov %0, sp" : "=r"(sp));
    for (p = stack_limit; (uintptr_t)p < sp - 64; ++p) *p = STACK_PAINT;
    sh_exit(main() == 0);
}

size_t mcu_stack_used(void) {
    const uint32_t *p = stack_limit;
    while (p < stack_top && *p == STACK_PAINT) ++p;
    return (size_t)((uintptr_t)stack_top - (uintptr_t)p);
}
