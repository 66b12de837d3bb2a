; A boot record that moves itself to 0000:0600, as most do, then reads a file
; from inside partition 2 (sector 1064) to 0000:0800, in the same 4 KiB page
; as its own moved code, and runs the code in it: a boot of partition 2.
bits 16
org 0x0600
%include "relocate.inc"
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jc failed
    jmp 0x0000:0x0800 + 0x37
failed:
    int 0x18
packet:
    db 0x10, 0
    dw 1, 0x0800, 0
    dq 1064
