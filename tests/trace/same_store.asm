; Stores the same word over and over and does nothing else: the loop changes
; nothing, however often it stores, and nothing can end it.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
again:
    mov word [0x0500], 0x1234
    jmp again
