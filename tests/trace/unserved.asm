; Calls a disk function that the emulated BIOS does not serve.
bits 16
org 0x7C00
    mov ax, 0x5000
    mov dl, 0x80
    int 0x13
    jmp give_up
%include "print.inc"
