/* SPDX-License-Identifier: MIT */
/* The MPS2 AN386 board as qemu models it: 4 MiB of SSRAM at 0 for the code
   (the vector table first) and 4 MiB at 0x20000000 for data, the heap-less
   static buffers and the stack, which grows down from the top. */
MEMORY {
    CODE (rx) : ORIGIN = 0x00000000, LENGTH = 4M
    RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M
}
ENTRY(reset_handler)
SECTIONS {
    .text : {
        KEEP(*(.vectors))
        *(.text*)
        *(.rodata*)
        . = ALIGN(8);
    } > CODE
    .ARM.exidx : { *(.ARM.exidx*) } > CODE
    .data : {
        . = ALIGN(8);
        data_start = .;
        *(.data*)
        . = ALIGN(8);
        data_end = .;
    } > RAM AT > CODE
    data_load = LOADADDR(.data);
    .bss (NOLOAD) : {
        . = ALIGN(8);
        bss_start = .;
        *(.bss*)
        *(COMMON)
        . = ALIGN(8);
        bss_end = .;
    } > RAM
    stack_limit = ORIGIN(RAM) + LENGTH(RAM) - 64K;
    stack_top = ORIGIN(RAM) + LENGTH(RAM);
    ASSERT(bss_end <= stack_limit, "the static buffers overlap the stack")
}
