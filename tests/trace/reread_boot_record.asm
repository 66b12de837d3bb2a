; Reads the boot record again into memory where no code ran and runs the copy
; there, on a disk whose entry 1 begins at sector 0: the boot record is no
; partition's code, so this is no boot, and the copy gives up.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jc failed
    jmp 0x0000:0x8000 + (copy - $$)
copy:
    mov cx, 100
.again:
    add ax, cx
    loop .again
failed:
    int 0x18
packet:
    db 0x10, 0
    dw 1, 0x8000, 0
    dq 0
