; Polls the keyboard with no end and never reads the clock: a rescue prompt.
bits 16
org 0x7C00
again:
    mov ah, 0x01
    int 0x16
    jz again
    jmp give_up
%include "print.inc"
