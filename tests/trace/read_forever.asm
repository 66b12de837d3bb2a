; Keeps working: reads sector 1 over and over, as a loader busy with a large
; file does, so that a trace of it runs until a limit ends it.
bits 16
org 0x7C00
    xor ax, ax
    mov es, ax
again:
    mov ax, 0x0201          ; read one sector
    mov cx, 0x0002          ; cylinder 0, sector 2
    xor dh, dh
    mov dl, 0x80
    mov bx, 0x8000
    int 0x13
    inc ebp                 ; a count of rounds: the registers never repeat
    jmp again
