; Waits in a busy loop of 34 million instructions, some tens of milliseconds
; on a PC, then boots partition 2 as boot_partition.asm does.
bits 16
org 0x0600
%include "relocate.inc"
    mov ecx, 17000000
delay:
    dec ecx
    jnz delay
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jmp 0:0x7C00
packet:
    db 0x10, 0
    dw 1, 0x7C00, 0
    dq 1063
