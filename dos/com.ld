/* A DOS .COM program: one segment, loaded at offset 100h after the PSP. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The command tail in the program segment prefix. */
commandTail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) *(.rel*) }
}

/* comMaxBytes comes from the build (--defsym), the one place that says it. */
ASSERT(__image_end - 0x100 <= comMaxBytes, "the .COM program is larger than comMaxBytes");
