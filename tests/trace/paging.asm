; Turns on paging in 32-bit protected mode, with 4 MiB pages that map the
; first 4 MiB twice, at 0 and at 4 MiB, and reads the time-stamp counter in
; code it runs at the second address, whose bytes are at the first: the
; trace does not follow code through page tables, and is undecided.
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
    mov edi, 0x70000            ; the page directory
    mov ecx, 1024
    xor eax, eax
    rep stosd
    mov dword [0x70000], 0x83   ; 0 to 4 MiB: present, writable, 4 MiB
    mov dword [0x70004], 0x83   ; 4 MiB to 8 MiB: the same memory
    mov eax, cr4
    or al, 0x10                 ; 4 MiB pages
    mov cr4, eax
    mov eax, 0x70000
    mov cr3, eax
    mov eax, cr0
    or eax, 0x80000000
    mov cr0, eax
    call piece + 0x400000
    mov eax, cr0
    and eax, 0x7FFFFFFF
    mov cr0, eax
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
    mov si, message
    call print_string
    jmp give_up

bits 32
piece:
    rdtsc
    ret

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
message: db "paged", 0

%include "print.inc"
