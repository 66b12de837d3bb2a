; Hostile: writes a string of 65,535 characters with int 10h function 13h,
; over and over, the most a single BIOS call can be asked to do. Each call
; counts as the characters it writes, so the work limit ends it soon.
bits 16
org 0x7C00
    xor ax, ax
    mov es, ax
again:
    mov ax, 0x1301          ; write a string, moving the cursor
    mov bx, 0x0007
    mov cx, 0xFFFF
    xor dx, dx
    xor bp, bp
    int 0x10
    jmp again

    times 446 - ($ - $$) db 0
    db 0x80, 1, 1, 0, 0x83, 15, 63, 15  ; one bootable entry, so that --explain has one to try
    dd 63, 1000
    times 510 - ($ - $$) db 0
    dw 0xAA55
