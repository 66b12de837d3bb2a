; A partition boot record that only reports: it writes "BOOTED" to the first
; serial port and ends the emulated PC through QEMU's isa-debug-exit device,
; so that the test sees that the boot code passed control to the partition.
; It finds its message from where it runs, so that it reports wherever the
; boot code loaded it.
        bits    16
        org     0x7C00

serial  equ     0x3F8
exitPort equ    0xF4
booted  equ     0x10                    ; QEMU exits with status 2 * 10h + 1 = 33

start:
        cli
        call    .here                   ; the stack the boot code left
.here:
        pop     si
        add     si, message - .here
        mov     ax, cs
        mov     ds, ax
.next:
        lodsb
        test    al, al
        jz      .done
        mov     dx, serial
        out     dx, al
        jmp     .next
.done:
        mov     al, booted
        out     exitPort, al
.halt:
        hlt
        jmp     .halt

message db      "BOOTED", 13, 10, 0

        times   510 - ($ - $$) db 0
        dw      0xAA55
