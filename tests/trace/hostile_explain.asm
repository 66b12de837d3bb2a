; Hostile for --explain: a boot sector that reads its next stage from sector 1
; (on the fuzz target's disk, which repeats its input, that is this sector
; again) and runs it; the next stage gives up at once when entry 1's boot
; indicator is 80h, as in this sector, and otherwise writes to the screen for
; ever. Its plain trace is short, every copy with another boot indicator runs
; until a limit: the measuring of its rule may take only a few times what the
; plain trace took.
bits 16
org 0x7C00
start:
    xor ax, ax
    mov ds, ax
    mov es, ax
    call here
here:
    pop si
    cmp si, here
    jne nextStage           ; running from 8000h: the next stage
    mov ax, 0x0201          ; read sector 1 to 0000:8000
    mov cx, 0x0002
    xor dh, dh
    mov dl, 0x80
    mov bx, 0x8000
    int 0x13
    jmp 0:0x8000
nextStage:
    cmp byte [0x7C00 + 446], 0x80
    jne dots
    int 0x18
dots:
    mov ax, 0x0E2E
    xor bx, bx
    int 0x10
    jmp dots

    times 446 - ($ - $$) db 0
    db 0x80, 1, 1, 0, 0x83, 15, 63, 15
    dd 63, 1000
    times 510 - ($ - $$) db 0
    dw 0xAA55
