; The first two sectors of a Linux kernel as the trace's tests keep it: a
; boot sector that says one sector of setup follows, and the setup, which
; begins with a short jump over the header's signature "HdrS" and gives up
; to the firmware when it runs: a trace that does not see the kernel entered
; stops there.
bits 16
    times 0x1F1 db 0
    db 1                    ; setup_sects
    times 510 - ($ - $$) db 0
    dw 0xAA55
setup:
    jmp short start
    db "HdrS"
    dw 0x020C               ; the protocol's version
    times 0x66 - ($ - setup) db 0
start:
    mov si, 0x1000
    mov cx, 12
.again:
    add si, cx
    loop .again
    int 0x18
    times 1024 - ($ - $$) db 0
