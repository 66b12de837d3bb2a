; A next stage of its own at 0000:8000: says so and halts for good.
bits 16
org 0x8000
    xor ax, ax
    mov ds, ax
    mov si, message
    call print_string
    cli
    hlt
message: db "stage two", 0
%include "print.inc"
