; Runs on in a loop that touches neither the disk nor the screen.
bits 16
org 0x7C00
    jmp $
