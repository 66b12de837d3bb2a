; Master boot code that moves itself to 0000:0600, as most do, and reads the
; first sector of partition 1, whatever its boot indicator, to 0000:0800: into
; the same 4 KiB page as its own moved code, where it runs it. What runs is
; code read from inside partition 1, so the disk boots. With no entry to boot
; it ends the emulated PC through QEMU's isa-debug-exit device.
        bits    16
        org     0x0600

exitPort equ    0xF4
notBooted equ   0x20                    ; QEMU exits with status 2 * 20h + 1 = 65
table   equ     0x07BE                  ; the table, once this code has moved to 0600h
loaded  equ     0x0800

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        sti
        mov     si, 0x7C00
        mov     di, 0x0600
        mov     cx, 256
        cld
        rep     movsw
        jmp     0:moved

moved:
        mov     eax, [table + 8]        ; partition 1's first sector
        test    eax, eax
        jz      .stop
        mov     [packet.sector], eax
        mov     si, packet
        mov     ah, 0x42                ; BIOS: extended read
        int     0x13
        jc      .stop
        mov     si, table
        jmp     0:loaded
.stop:
        mov     al, notBooted
        out     exitPort, al
.halt:
        hlt
        jmp     .halt

packet:
        db      16, 0
        dw      1                       ; one sector
        dw      loaded, 0
.sector dd      0, 0

        times   440 - ($ - $$) db 0
