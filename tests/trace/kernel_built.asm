; Builds a Linux kernel's setup in memory itself, from bytes of its own, and
; enters it as kernel_real_mode.asm does: no kernel read from the disk, so
; the trace follows it, and it gives up to the firmware.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ax, 0x9020
    mov es, ax
    mov si, setup
    xor di, di
    mov cx, setup_end - setup
    rep movsb
    jmp 0x9020:0
setup:
    jmp short .start
    db "HdrS"
    dw 0x020C
.start:
    int 0x18
setup_end:
