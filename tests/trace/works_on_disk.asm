; Says it reads, then reads sector 1 over and over without end: working code
; that never decides.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov si, message
    call print_string
again:
    mov ax, 0x0201
    mov bx, 0x8000
    mov cx, 0x0002
    mov dx, 0x0080
    int 0x13
    jmp again
message: db "reading", 0
%include "print.inc"
