; Calls vectors behind which a PC BIOS serves nothing (DOS's 21h, one of the
; user vectors): each returns at once, with AX and the carry flag as they were.
bits 16
org 0x7C00
    mov ax, 0x4C01
    stc
    int 0x21
    jnc give_up
    int 0xEE
    jnc give_up
    call print_hex16
    jmp give_up
%include "print.inc"
