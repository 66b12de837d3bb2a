; Waits thirty seconds for the Shift key, as the mbr package's boot manager
; does: reads the shift flags in the BIOS's data and the tick count (int 1Ah)
; until 546 ticks have passed, each pass the same while the count stands;
; then says so and gives up.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    int 0x1A
    mov [start], dx
poll:
    test byte [0x417], 0x0F
    jnz give_up
    xor ax, ax
    int 0x1A
    sub dx, [start]
    cmp dx, 546
    jb poll
    mov si, message
    call print_string
    jmp give_up
start: dw 0
message: db "30 s passed", 0
%include "print.inc"
