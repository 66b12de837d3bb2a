; Busy-waits on the tick count in the BIOS data area, as boot code without a
; clock call does, then shows that function 00h of int 1Ah agrees it moved.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov bx, [0x46C]
    add bx, 10
wait_ticks:
    cmp [0x46C], bx
    jb wait_ticks
    xor ah, ah
    int 0x1A
    sub dx, bx
    cmp dx, 0x8000
    mov ax, 0x600D
    jb .shown
    mov ax, 0xBAD0
.shown:
    call print_hex16
    jmp give_up
%include "print.inc"
