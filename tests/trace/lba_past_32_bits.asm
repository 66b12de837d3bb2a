; Reads by function 42h a sector whose LBA is 2^32 + 63, past the disk: the
; firmware refuses it, and never reads sector 63 in its place. Shows AX and
; the first two bytes at 0000:8000 (0000 when nothing was read there).
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    call print_hex16
    call print_blank
    mov ax, [0x8000]
    call print_hex16
    jmp give_up
packet:
    db 0x10, 0
    dw 1, 0x8000, 0
    dq 0x10000003F
%include "print.inc"
