; A boot record that moves itself to 0000:0600, reads a file from inside
; partition 2 (sector 1064) to 0000:8000, copies the code in it to 0000:0900,
; in the same 4 KiB page as its own moved code, patches a value in it as a
; loader relocates what it loads, and runs it: a boot of partition 2.
bits 16
org 0x0600
%include "relocate.inc"
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jc failed
    mov si, 0x8000 + 0x37
    mov di, 0x0900
    mov cx, 64
    rep movsb
    mov dword [0x0902], 0x55AA55AA
    jmp 0x0000:0x0900
failed:
    int 0x18
packet:
    db 0x10, 0
    dw 1, 0x8000, 0
    dq 1064
