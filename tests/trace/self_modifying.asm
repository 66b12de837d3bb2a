; Rewrites the code it is running, without end, and never reads the disk nor
; writes to the screen: every pass is translated afresh, so the emulation is
; slow and reaches its processor time limit long before the idle limit.
bits 16
org 0x7C00
again:
    inc word [cs:patch + 1]
patch:
    mov ax, 0
    add bx, ax
    jmp again
