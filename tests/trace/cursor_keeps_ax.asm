; Keeps a count in AL across int 10h function 03h, which answers in CX and
; DX only, draws a box with code page 437's characters, then moves page 1's
; cursor and writes there, off the screen, and shows page 1's cursor.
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
    mov ah, 0x02
    mov bh, 1
    mov dx, 0x0505          ; page 1's cursor
    int 0x10
    mov ax, 0x0A5A          ; 'Z' on page 1, not on the screen
    mov cx, 1
    int 0x10
    mov ah, 0x03            ; BH is still 1
    int 0x10
    mov ax, dx
    call print_hex16        ; 0505, right after the box
    jmp give_up
%include "print.inc"
box:
    db 0xDA, 0xC4, 0xBF, 0xB3, 0xC9, 0xCD, 0xBB, 0x01, 0
