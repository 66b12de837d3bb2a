; Moves itself to 0000:0600, reads sector 6 (assembled from
; stage_over_boot_code.asm, no partition's first sector) over itself at
; 0000:7C00 and runs it: what runs must be the sector as read, not the code
; that was there before.
bits 16
org 0x0600
%include "relocate.inc"
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jmp 0:0x7C00
packet:
    db 0x10, 0
    dw 1, 0x7C00, 0
    dq 6
