; Writes this sector over sector 1, reads sector 1 back to 0000:8000 and shows
; its first word: the write is seen by the code although the disk keeps its own.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ax, 0x0301
    mov cx, 0x0002          ; sector 2 of track 0: sector 1
    mov dx, 0x0080
    mov bx, 0x7C00
    int 0x13
    mov ax, 0x0201
    mov bx, 0x8000
    int 0x13
    mov ax, [0x8000]
    call print_hex16
    jmp give_up
%include "print.inc"
