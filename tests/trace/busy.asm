; Runs on in a loop that counts but touches neither the disk nor the screen.
bits 16
org 0x7C00
again:
    inc eax
    jmp again
