; Reads as no real BIOS lets a single call read: 65,535 sectors by LBA, and
; 129 by CHS; shows each status and the count the packet then holds. Then
; reads sector 1 over the BIOS's area at F000:0000 and shows the word there,
; which the read must leave alone.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    mov al, 0
    call print_hex16        ; AH: 09h, the transfer is too large
    call print_blank
    mov ax, [packet + 2]
    call print_hex16        ; no sector moved
    call print_blank
    mov ax, 0x0281          ; 129 sectors
    mov cx, 0x0001
    mov dx, 0x0080
    mov bx, 0x8000
    int 0x13
    mov al, 0
    call print_hex16        ; AH: 01h
    call print_blank
    mov ax, 0xF000
    mov es, ax
    mov ax, [es:0]
    push ax
    mov ax, 0x0201          ; sector 1 ("D1") to F000:0000
    mov cx, 0x0002
    mov dx, 0x0080
    xor bx, bx
    int 0x13
    pop cx
    mov ax, [es:0]
    xor ax, cx
    call print_hex16        ; 0000: unchanged
    jmp give_up
%include "print.inc"
packet:
    db 0x10, 0
    dw 0xFFFF               ; sectors
    dw 0x0000, 0x1000       ; to 1000:0000
    dq 1
