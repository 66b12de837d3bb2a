; Shows the memory sizes (int 12h, 15h 88h, E801h), counts the E820h map, and
; turns A20 on by int 15h and reads it back, and through port 92h.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    int 0x12
    call print_hex16        ; 027F: 639 KiB
    call print_blank
    mov ah, 0x88
    int 0x15
    call print_hex16
    call print_blank
    mov ax, 0xE801
    int 0x15
    mov ax, bx
    call print_hex16        ; 64 KiB blocks above 16 MiB
    call print_blank
    xor ebx, ebx
    xor bp, bp
next_range:
    mov eax, 0xE820
    mov edx, 0x534D4150
    mov ecx, 20
    mov di, 0x8000
    int 0x15
    jc ranges_done
    inc bp
    test ebx, ebx
    jnz next_range
ranges_done:
    mov ax, bp
    call print_hex16        ; the number of ranges
    call print_blank
    mov ax, 0x2401
    int 0x15
    mov ax, 0x2402
    int 0x15
    call print_hex16        ; 0001: on
    call print_blank
    in al, 0x92
    and al, 2
    call print_hex16        ; bit 1 set
    jmp give_up
%include "print.inc"
