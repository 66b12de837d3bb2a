; Checks for the extensions, reads sector 1063 through a packet to 0000:8000
; and shows the extension answer, the first word read, and the carry of a read
; past the end of the disk.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ah, 0x41
    mov bx, 0x55AA
    mov dl, 0x80
    int 0x13
    mov ax, bx
    call print_hex16        ; AA55
    call print_blank
    mov ah, 0x42
    mov si, packet
    mov dl, 0x80
    int 0x13
    mov ax, [0x8000]
    call print_hex16
    call print_blank
    mov word [packet + 8], 0xFFF0
    mov ah, 0x42
    mov si, packet
    int 0x13
    sbb ax, ax
    call print_hex16        ; FFFF: carry set
    jmp give_up
packet:
    db 0x10, 0
    dw 1, 0x8000, 0
    dq 1063
%include "print.inc"
