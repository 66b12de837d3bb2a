; A partition boot record that only reports: it writes "BOOTED" to the first
; serial port and ends the emulated PC through QEMU's isa-debug-exit device,
; so that the test sees that the boot code passed control to the partition.
        bits    16
        org     0x7C00

serial  equ     0x3F8
exitPort equ    0xF4
booted  equ     0x10                    ; QEMU exits with status 2 * 10h + 1 = 33

start:
        cli
        xor     ax, ax
        mov     ds, ax
        mov     si, message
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
