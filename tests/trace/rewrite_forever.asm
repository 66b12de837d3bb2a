; Keeps working and keeps rewriting its own code: each round reads a sector
; and changes an instruction it runs next, so that the emulator translates
; that code again each time.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
again:
    mov ax, 0x0201          ; read sector 2 to 0000:8000
    mov cx, 0x0002
    xor dh, dh
    mov dl, 0x80
    mov bx, 0x8000
    int 0x13
    inc byte [patched + 1]
patched:
    mov al, 0
    jmp again
