; Partitions 1 and 2 begin with the same sector (the test lays them out so);
; this reads partition 2's first sector to 0000:7C00 and starts it: the trace
; must name partition 2, the one read.
bits 16
org 0x0600
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 0x7C00
    mov si, 0x7C00
    mov di, 0x0600
    mov cx, 256
    rep movsw
    jmp 0:moved
moved:
    sti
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
