; Hostile: reads sector 0 over itself for ever, a call the BIOS answers at
; once; it never reads past sector 0 nor shows anything, so the work limit
; ends it as code that runs on for ever.
bits 16
org 0x0600
%include "relocate.inc"
again:
    mov ax, 0x0201
    mov cx, 0x0001
    xor dh, dh
    mov dl, 0x80
    mov bx, 0x7C00
    int 0x13
    jmp again

    times 446 - ($ - $$) db 0
    db 0x80, 1, 1, 0, 0x83, 15, 63, 15  ; one bootable entry, so that --explain has one to try
    dd 63, 1000
    times 510 - ($ - $$) db 0
    dw 0xAA55
