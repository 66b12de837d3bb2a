; Master boot code that uses instructions PCs have had for years (POPCNT,
; MOVBE, RDRAND, RDSEED, ADCX, MONITOR) before it boots partition 1 whatever
; its boot indicator. A processor without them stops it with an
; invalid-opcode exception. (The one-byte INT1 is left to the trace's tests:
; QEMU does not go on after it.)
        bits    16
        org     0x0600

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        sti
        mov     si, 0x7C00              ; out of the way of the partition's code
        mov     di, 0x0600
        mov     cx, 256
        cld
        rep     movsw
        jmp     0:moved

moved:
        mov     [drive], dl
        mov     word [6 * 4], invalid   ; an invalid opcode ends here
        mov     word [6 * 4 + 2], 0
        mov     bx, 0x0F0F
        popcnt  ax, bx
        movbe   ax, [drive]
        rdrand  ax
        rdseed  ax
        adcx    eax, ebx
        mov     ax, cs
        xor     cx, cx
        xor     dx, dx
        monitor
        mov     eax, [0x07BE + 8]       ; partition 1's first sector
        mov     [packet.sector], eax
        mov     si, packet
        mov     dl, [drive]
        mov     ah, 0x42                ; BIOS: extended read, to 0000:7C00
        int     0x13
        jc      invalid
        mov     dl, [drive]
        jmp     0:0x7C00

invalid:
        cli
        hlt
        jmp     invalid

drive:  db      0x80
packet: db      0x10, 0
        dw      1
        dw      0x7C00, 0
.sector: dq     0

        times   440 - ($ - $$) db 0
