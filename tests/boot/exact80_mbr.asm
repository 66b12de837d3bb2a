; Master boot code that stands for early DOS boot code: it takes a partition
; as the one to boot only when byte 0 of its entry is exactly 80h. An entry
; whose byte 0 is neither 00h nor 80h makes the table invalid. With no entry
; to boot it says so on the first serial port and ends the emulated PC through
; QEMU's isa-debug-exit device. Bytes 440 to 511 (the table) are not its own.
; A boot code built on it defines BEFORE_BOOT, the file of a routine
; `beforeBoot` that runs first (with DS, ES and SS 0 and interrupts on, and
; that leaves them so), and its messages are then one letter each.
        bits    16
        org     0x0600

serial  equ     0x3F8
exitPort equ    0xF4
notBooted equ   0x20                    ; QEMU exits with status 2 * 20h + 1 = 65
table   equ     0x07BE                  ; the table, once this code has moved to 0600h

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        sti
        mov     si, 0x7C00              ; move out of the way of the partition's code
        mov     di, 0x0600
        mov     cx, 256
        cld
        rep     movsw
        jmp     0:moved

moved:
        mov     [drive], dl
%ifdef BEFORE_BOOT
        call    beforeBoot
%endif
        mov     si, table
        xor     bx, bx                  ; the entry to boot, none yet
        mov     cx, 4
.scan:
        mov     al, [si]
        cmp     al, 0x80
        jne     .notActive
        test    bx, bx
        jnz     .invalid                ; two active entries
        mov     bx, si
        jmp     .nextEntry
.notActive:
        test    al, al
        jnz     .invalid
.nextEntry:
        add     si, 16
        loop    .scan
        test    bx, bx
        jz      .noActive

        mov     eax, [bx + 8]           ; the partition's first sector
        mov     [packet.sector], eax
        mov     si, packet
        mov     dl, [drive]
        mov     ah, 0x42                ; BIOS: extended read
        int     0x13
        jc      .readError
        cmp     word [0x7DFE], 0xAA55
        jne     .noSystem
        mov     si, bx
        mov     dl, [drive]
        jmp     0:0x7C00

.invalid:
        mov     si, invalidTable
        jmp     stop
.noActive:
        mov     si, noActive
        jmp     stop
.readError:
        mov     si, readError
        jmp     stop
.noSystem:
        mov     si, noSystem

stop:
        lodsb
        test    al, al
        jz      .exit
        mov     dx, serial
        out     dx, al
        jmp     stop
.exit:
        mov     al, notBooted
        out     exitPort, al
.halt:
        hlt
        jmp     .halt

drive   db      0x80
packet:
        db      16, 0
        dw      1                       ; one sector
        dw      0x7C00, 0               ; to 0000:7C00
.sector dd      0, 0

%ifdef BEFORE_BOOT
invalidTable db "I", 0
noActive     db "A", 0
readError    db "E", 0
noSystem     db "M", 0
%include BEFORE_BOOT
%else
invalidTable db "Invalid partition table", 13, 10, 0
noActive     db "No active partition", 13, 10, 0
readError    db "Error loading operating system", 13, 10, 0
noSystem     db "Missing operating system", 13, 10, 0
%endif

        times   440 - ($ - $$) db 0
