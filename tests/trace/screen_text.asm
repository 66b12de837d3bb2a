; Writes through the teletype, moves the cursor, writes a repeated character
; with and without an attribute, and shows where the cursor is.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov si, hello
    call print_string
    mov ah, 0x02
    mov bh, 0
    mov dx, 0x0305          ; row 3, column 5
    int 0x10
    mov ax, 0x0958          ; 'X' with attribute
    mov bx, 0x0007
    mov cx, 3
    int 0x10
    mov ah, 0x02
    mov dx, 0x0400
    int 0x10
    mov ax, 0x0A59          ; 'Y' twice
    mov cx, 2
    int 0x10
    mov ah, 0x03
    int 0x10
    push dx                 ; the cursor did not move: 0400
    mov ah, 0x02
    mov dx, 0x0402
    int 0x10
    pop ax
    call print_hex16
    jmp give_up
hello: db "Hello", 13, 10, "world", 8, "D", 0
%include "print.inc"
