; In 32-bit protected mode, changes the base of its code segment's
; descriptor to 100000h and loads the table again, without loading CS, so
; that the processor keeps the base it loaded (0); then runs code copied
; above the first 64 KiB that reads the time-stamp counter, whose first run
; stops to get the read answered and goes on from an IP of more than 16 bits,
; at the base the processor holds. Back in real mode, shows the gap between
; two reads, and gives up.
bits 16
org 0x7C00
    cli
    xor ax, ax
    mov ds, ax
    lgdt [gdt_pointer]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp 0x08:flat32

bits 32
flat32:
    mov ax, 0x10
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov byte [gdt + 8 + 4], 0x10    ; base bits 16 to 23 of descriptor 08h
    lgdt [gdt_pointer]
    mov esi, piece
    mov edi, 0x20000
    mov ecx, piece_end - piece
    rep movsb
    call 0x20000
    mov [gap], eax
    jmp 0x18:back16

bits 16
back16:
    mov ax, 0x20
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov eax, cr0
    and al, 0xFE
    mov cr0, eax
    jmp 0x0000:real16
real16:
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov ax, [gap]
    call print_hex16
    jmp give_up

bits 32
piece:
    rdtsc
    mov ebx, eax
    rdtsc
    sub eax, ebx
    ret
piece_end:

bits 16
align 8
gdt:
    dq 0
    dq 0x00CF9A000000FFFF       ; 08h: code, 32-bit, flat
    dq 0x00CF92000000FFFF       ; 10h: data, flat
    dq 0x00009A000000FFFF       ; 18h: code, 16-bit, 64 KiB
    dq 0x000092000000FFFF       ; 20h: data, 16-bit, 64 KiB
gdt_pointer:
    dw gdt_pointer - gdt - 1
    dd gdt
gap dd 0

%include "print.inc"
