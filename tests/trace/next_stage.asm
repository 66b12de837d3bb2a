; Loads sector 5 (the next stage, assembled from next_stage_code.asm) to
; 0000:8000 and runs it.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jmp 0:0x8000
packet:
    db 0x10, 0
    dw 1, 0x8000, 0
    dq 5
