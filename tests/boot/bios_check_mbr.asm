; Master boot code that looks at the BIOS before it boots, as code written to
; tell an emulator from a PC may: when the disk and keyboard vectors (13h,
; 16h) do not point into segment F000h at the entry points a PC BIOS has kept
; since the first PC (E3FEh, E82Eh), it halts; otherwise it boots partition 1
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
        sti
        mov     si, 0x7C00              ; out of the way of the partition's code
        mov     di, 0x0600
        mov     cx, 256
        cld
        rep     movsw
        jmp     0:moved

moved:
        mov     [drive], dl
        cmp     word [0x13 * 4 + 2], 0xF000
        jne     .emulated
        cmp     word [0x13 * 4], 0xE3FE
        jne     .emulated
        cmp     word [0x16 * 4 + 2], 0xF000
        jne     .emulated
        cmp     word [0x16 * 4], 0xE82E
        jne     .emulated
        mov     eax, [0x07BE + 8]       ; partition 1's first sector
        mov     [packet.sector], eax
        mov     si, packet
        mov     dl, [drive]
        mov     ah, 0x42                ; BIOS: extended read, to 0000:7C00
        int     0x13
        jc      .emulated
        mov     dl, [drive]
        jmp     0:0x7C00

.emulated:
        cli
        hlt
        jmp     .emulated

drive:  db      0x80
packet: db      0x10, 0
        dw      1
        dw      0x7C00, 0
.sector: dq     0

        times   440 - ($ - $$) db 0
