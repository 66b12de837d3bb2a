; Hooks the clock's interrupt (08h), chaining to the BIOS's handler, and
; waits with HLT until its own count says five ticks passed, as a boot menu
; with a time-out may; then says so and gives up.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    cli
    mov ax, [8 * 4]
    mov [old], ax
    mov ax, [8 * 4 + 2]
    mov [old + 2], ax
    mov word [8 * 4], tick
    mov word [8 * 4 + 2], 0
    sti
wait_ticks:
    hlt
    cmp word [count], 5
    jb wait_ticks
    mov si, message
    call print_string
    jmp give_up
tick:
    inc word [cs:count]
    jmp far [cs:old]
old: dd 0
count: dw 0
message: db "five ticks", 0
%include "print.inc"
