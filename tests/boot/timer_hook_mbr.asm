; Master boot code that hooks the clock's interrupt (08h), chaining to the
; BIOS's handler, and waits with HLT until its own count says five ticks
; passed, as a boot menu with a time-out may; then it boots partition 1
; whatever its boot indicator.
        bits    16
        org     0x0600

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        mov     si, 0x7C00              ; out of the way of the partition's code
        mov     di, 0x0600
        mov     cx, 256
        cld
        rep     movsw
        jmp     0:moved

moved:
        mov     [drive], dl
        mov     ax, [8 * 4]
        mov     [old], ax
        mov     ax, [8 * 4 + 2]
        mov     [old + 2], ax
        mov     word [8 * 4], tick
        mov     word [8 * 4 + 2], 0
        sti
.wait:
        hlt
        cmp     word [count], 5
        jb      .wait
        cli
        mov     ax, [old]               ; the BIOS's handler back
        mov     [8 * 4], ax
        mov     ax, [old + 2]
        mov     [8 * 4 + 2], ax
        sti
        mov     eax, [0x07BE + 8]       ; partition 1's first sector
        mov     [packet.sector], eax
        mov     si, packet
        mov     dl, [drive]
        mov     ah, 0x42                ; BIOS: extended read, to 0000:7C00
        int     0x13
        jc      .stay
        mov     dl, [drive]
        jmp     0:0x7C00
.stay:
        cli
        hlt
        jmp     .stay

tick:
        inc     word [cs:count]
        jmp     far [cs:old]

old:    dd      0
count:  dw      0
drive:  db      0x80
packet: db      0x10, 0
        dw      1
        dw      0x7C00, 0
.sector: dq     0

        times   440 - ($ - $$) db 0
