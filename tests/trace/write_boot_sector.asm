; Writes sector 0 through both BIOS write calls, reads it back and shows what
; it read: the write must reach the trace's copy of the disk and never the disk.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov di, 0x8000          ; a sector of "XX"
    mov cx, 256
    mov ax, 'XX'
    rep stosw
    mov ax, 0x0301          ; CHS write of sector 0
    mov cx, 0x0001
    xor dh, dh
    mov dl, 0x80
    mov bx, 0x8000
    int 0x13
    mov ah, 0x43            ; extended write of sector 0
    xor al, al
    mov si, packet
    mov dl, 0x80
    int 0x13
    mov ax, 0x0201          ; read it back to 0000:9000
    mov cx, 0x0001
    xor dh, dh
    mov dl, 0x80
    mov bx, 0x9000
    int 0x13
    mov byte [0x9002], 0
    mov si, 0x9000
    call print_string
    jmp give_up
packet:
    db 0x10, 0
    dw 1, 0x8000, 0
    dq 0
%include "print.inc"
