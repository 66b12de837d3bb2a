; Writes dots to the screen without end: working code that never decides.
bits 16
org 0x7C00
again:
    mov ax, 0x0E2E
    xor bx, bx
    int 0x10
    jmp again
