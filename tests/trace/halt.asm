; Halts with interrupts on, for good, after a message.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov si, message
    call print_string
    sti
stay:
    hlt
    jmp stay
message: db "Stopped", 0
%include "print.inc"
