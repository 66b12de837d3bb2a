; Gives up to the firmware through int 19h.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov si, message
    call print_string
    int 0x19
message: db "No system", 0
%include "print.inc"
