; The sample disk image, sample/disk.img, whole: 2 MiB (4096 sectors), its
; boot record with boot code of our own and a table of four entries, the
; boot sector of partition 1 and the extended partition's first (empty)
; record. Every other byte is zero.
;
;   nasm -f bin -o sample/disk.img sample/disk.asm
;
; The boot code does what most disks' boot code does with the boot
; indicators: it starts the first partition whose entry's byte 0 is 80h, and
; with none it says so and gives the PC back to the firmware (int 18h), which
; then tries its next boot device. So the sample boots while partition 1 is
; flagged, stops once mbrinval has moved the flag (byte 0 then holds the
; system id, 06h) and boots again after mbrvalid; mbrtrace shows each.

sectorBytes     equ     512
diskSectors     equ     4096
bootAddress     equ     0x7C00          ; where the BIOS loads a boot sector, and this code loads the partition's
movedTo         equ     0x0600          ; where this code runs from, out of the partition's way
tableOffset     equ     446
signatureWord   equ     0xAA55

; ---------------------------------------------------------------- sector 0
        section boot_record start=0 vstart=movedTo
        bits    16

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, bootAddress
        mov     ds, ax
        mov     es, ax
        sti
        cld
        mov     si, bootAddress         ; runs at 0000:7C00 until it has moved
        mov     di, movedTo
        mov     cx, sectorBytes / 2
        rep     movsw
        jmp     0:moved

moved:
        mov     [drive], dl
        mov     bp, movedTo + tableOffset
        mov     cx, 4
.scan:
        cmp     byte [bp], 0x80         ; the boot indicator, in byte 0 of the entry
        je      found
        add     bp, 16
        loop    .scan
        mov     si, noBootable
        jmp     giveUp

found:
        mov     ah, 0x41                ; BIOS: are the disk's extensions there?
        mov     bx, 0x55AA
        mov     dl, [drive]
        int     0x13
        jc      .byChs
        cmp     bx, 0xAA55
        jne     .byChs
        test    cl, 1                   ; the packet calls
        jz      .byChs
        mov     eax, [bp + 8]           ; the partition's first sector
        mov     [packet.sector], eax
        mov     si, packet
        mov     dl, [drive]
        mov     ah, 0x42                ; BIOS: extended read
        int     0x13
        jnc     loaded
.byChs:
        mov     bx, bootAddress
        mov     dh, [bp + 1]            ; the entry's first head
        mov     cx, [bp + 2]            ; its first sector and cylinder
        mov     dl, [drive]
        mov     ax, 0x0201              ; BIOS: read one sector by cylinder, head and sector
        int     0x13
        mov     si, readError
        jc      giveUp

loaded:
        cmp     word [bootAddress + sectorBytes - 2], signatureWord
        mov     si, noSystem
        jne     giveUp
        mov     si, bp                  ; DS:SI at the entry, DL the drive, as boot sectors expect
        mov     dl, [drive]
        jmp     0:bootAddress

; Says why at DS:SI, and lets the firmware try its next boot device.
giveUp:
        lodsb
        test    al, al
        jz      .done
        mov     ah, 0x0E                ; BIOS: teletype output
        mov     bx, 0x0007
        int     0x10
        jmp     giveUp
.done:
        int     0x18

noBootable      db      "No bootable partition.", 13, 10, 0
readError       db      "Error reading the partition.", 13, 10, 0
noSystem        db      "Missing operating system.", 13, 10, 0

drive           db      0x80
        align   4, db 0
packet:
        db      0x10, 0                 ; its size
        dw      1                       ; one sector
        dw      bootAddress, 0          ; to 0000:7C00
.sector dd      0, 0

        times   440 - ($ - $$) db 0
        db      "TRBM"                  ; the disk signature, 4D425254h
        dw      0

; The table: boot indicator, first head, sector (and cylinder's high bits),
; cylinder, system id, last head, sector, cylinder, first sector, sectors.
%macro entry 10
        db      %1, %2, %3, %4, %5, %6, %7, %8
        dd      %9, %10
%endmacro
        entry   0x80,  1,  1, 0, 0x06, 32, 47, 0,   63, 2000   ; BIGDOS, bootable
        entry   0x00, 32, 48, 0, 0x01, 48, 39, 0, 2063, 1000   ; DOS-12
        entry   0x00, 48, 40, 0, 0x05, 65,  1, 0, 3063, 1033   ; EXTEND
        entry   0x00,  0,  0, 0, 0x00,  0,  0, 0,    0,    0   ; EMPTY
        dw      signatureWord

; --------------------------------------------- sector 63: partition 1's boot sector
        section partition_boot start=63*sectorBytes vstart=bootAddress

        cli
        xor     ax, ax
        mov     ds, ax
        sti
        mov     si, started
.next:
        lodsb
        test    al, al
        jz      .halt
        mov     ah, 0x0E                ; BIOS: teletype output
        mov     bx, 0x0007
        int     0x10
        jmp     .next
.halt:
        cli
        hlt
        jmp     .halt

started         db      "The sample's partition 1 has started.", 13, 10, 0

        times   sectorBytes - 2 - ($ - $$) db 0
        dw      signatureWord

; ---------------------------------- sector 3063: the extended partition's record
        section extended_record start=3063*sectorBytes

        times   sectorBytes - 2 db 0
        dw      signatureWord

; ------------------------------------------------------------ the disk's end
lastByte        equ     diskSectors * sectorBytes - 1
        section disk_end start=lastByte
        db      0
