; A kernel of our own that GRUB starts by the Multiboot protocol: it says so on
; the serial port and ends QEMU through isa-debug-exit, as the partition's
; report_boot.asm does, so that the test sees GRUB start a system from its
; file system.
        bits    32
        org     0x100000

multibootMagic  equ     0x1BADB002
addressFields   equ     0x00010000      ; the load addresses below are given
serial          equ     0x3F8
exitPort        equ     0xF4
booted          equ     0x10            ; QEMU exits with status 2 * 10h + 1 = 33

header:
        dd      multibootMagic
        dd      addressFields
        dd      -(multibootMagic + addressFields)
        dd      header                  ; header_addr
        dd      header                  ; load_addr
        dd      end                     ; load_end_addr
        dd      end                     ; bss_end_addr
        dd      start                   ; entry_addr

start:
        mov     esi, message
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
end:
