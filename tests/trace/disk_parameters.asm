; Shows what functions 08h, 15h and 48h say about the disk.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ah, 0x08
    mov dl, 0x80
    int 0x13
    mov ax, cx
    call print_hex16        ; last cylinder and sectors per track
    call print_blank
    mov ax, dx
    call print_hex16        ; last head, number of disks
    call print_blank
    mov ah, 0x15
    mov dl, 0x80
    int 0x13
    mov al, 0
    call print_hex16        ; 0300: a fixed disk
    call print_blank
    mov ax, dx
    call print_hex16        ; sector count, low word
    call print_blank
    mov word [table], 0x1A
    mov ah, 0x48
    mov dl, 0x80
    mov si, table
    int 0x13
    mov ax, [table + 16]
    call print_hex16        ; sector count, low word
    call print_blank
    mov ax, [table + 24]
    call print_hex16        ; bytes per sector
    jmp give_up
%include "print.inc"
table:
