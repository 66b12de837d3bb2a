; Moves itself to 0000:0600, reads the first sector of partition 2 to
; 0000:7C00 by LBA and starts it, as a boot record does.
bits 16
org 0x0600
%include "relocate.inc"
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jc failed
    jmp 0:0x7C00
failed:
    int 0x18
packet:
    db 0x10, 0
    dw 1, 0x7C00, 0
    dq 1063
