; Master boot code that moves itself to 0060:0000 and waits there for one
; clock tick with STI and HLT, as boot code with a pause does, then boots
; partition 1 whatever its boot indicator. A PC goes on after the halt at
; CS:IP; an emulator that resumed at IP alone would run the vectors instead.
        bits    16
        org     0

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     si, 0x7C00
        mov     ax, 0x0060
        mov     es, ax
        xor     di, di
        mov     cx, 256
        cld
        rep     movsw
        jmp     0x0060:moved

moved:
        mov     ax, cs
        mov     ds, ax
        mov     [drive], dl
        sti
        hlt                             ; until the next clock tick
        mov     eax, [0x1BE + 8]        ; partition 1's first sector
        mov     [packet.sector], eax
        mov     si, packet
        mov     dl, [drive]
        mov     ah, 0x42                ; BIOS: extended read, to 0000:7C00
        int     0x13
        jc      .stay
        xor     ax, ax
        mov     ds, ax
        mov     es, ax
        mov     dl, [cs:drive]
        jmp     0:0x7C00
.stay:
        cli
        hlt
        jmp     .stay

drive:  db      0x80
packet: db      0x10, 0
        dw      1
        dw      0x7C00, 0
.sector: dq     0

        times   440 - ($ - $$) db 0
