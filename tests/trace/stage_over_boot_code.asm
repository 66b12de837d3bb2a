; A next stage run from 0000:7C00: says so and halts for good.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov si, message
    call print_string
    cli
    hlt
message: db "stage over boot", 0
%include "print.inc"
