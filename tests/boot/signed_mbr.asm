; Master boot code that stands for the widespread commercial boot records that
; test the boot indicator as a signed byte: negative means bootable, zero means
; not, and a positive byte makes the table invalid. It reads the partition's
; first sector by cylinder, head and sector from the entry, as those records
; do, tells its reason for not booting on the screen through the BIOS, and
; then gives up to the firmware, which tries its next boot device. Bytes 440
; to 511 (the table) are not its own.
        bits    16
        org     0x0600

table   equ     0x07BE                  ; the table, once this code has moved to 0600h
tries   equ     5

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
        mov     si, table
        xor     bx, bx                  ; the entry to boot, none yet
        mov     cx, 4
.scan:
        mov     al, [si]
        test    al, al
        jz      .nextEntry
        jns     .invalid                ; 01h to 7Fh
        test    bx, bx
        jnz     .invalid                ; two bootable entries
        mov     bx, si
.nextEntry:
        add     si, 16
        loop    .scan
        test    bx, bx
        jz      .noActive

        mov     di, tries
.read:
        mov     dh, [bx + 1]            ; head
        mov     cx, [bx + 2]            ; sector and cylinder, as the BIOS packs them
        mov     dl, [drive]
        mov     ax, 0x0201              ; BIOS: read one sector
        push    bx
        mov     bx, 0x7C00
        int     0x13
        pop     bx
        jnc     .loaded
        xor     ax, ax                  ; BIOS: reset the disk before trying again
        mov     dl, [drive]
        int     0x13
        dec     di
        jnz     .read
        mov     si, readError
        jmp     stop
.loaded:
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
.noSystem:
        mov     si, noSystem

stop:
        lodsb
        test    al, al
        jz      .giveUp
        mov     ah, 0x0E                ; BIOS: write a character as on a teletype
        mov     bx, 0x0007
        int     0x10
        jmp     stop
.giveUp:
        int     0x18                    ; BIOS: no system here, try the next boot device
.halt:
        hlt
        jmp     .halt

drive        db 0x80
invalidTable db "Invalid partition table", 13, 10, 0
noActive     db "No active partition", 13, 10, 0
readError    db "Error loading operating system", 13, 10, 0
noSystem     db "Missing operating system", 13, 10, 0

        times   440 - ($ - $$) db 0
