; Reads partition 1's first sector by the CHS fields of its entry, as the
; boot code of DOS does, and shows the first word read.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ax, 0x0201
    mov dx, [0x7DBE]        ; DH: the starting head
    mov dl, 0x80
    mov cx, [0x7DC0]        ; the starting cylinder and sector
    mov bx, 0x8000
    int 0x13
    mov ax, [0x8000]
    xchg al, ah
    call print_hex16
    jmp give_up
%include "print.inc"
