; Keeps a count in AL across int 10h function 03h, which answers in CX and
; DX only, then draws a box with code page 437's characters.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov al, 0x2A            ; the count
    mov ah, 0x03
    xor bh, bh
    int 0x10
    call print_hex16        ; 032A: AH as set, AL kept
    call print_blank
    mov ax, cx
    call print_hex16        ; 0607: the cursor's shape
    call print_blank
    mov si, box
    call print_string
    jmp give_up
%include "print.inc"
box:
    db 0xDA, 0xC4, 0xBF, 0xB3, 0xC9, 0xCD, 0xBB, 0x01, 0
