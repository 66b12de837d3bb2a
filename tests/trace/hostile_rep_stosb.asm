; Hostile: fills four gigabytes a byte at a time with one REP STOSB, from
; "unreal" mode (real mode with the 4 GiB limit that protected mode left in
; ES), so that every iteration stores to memory and the memory touched grows.
; The work and the memory the code may touch bound it.
bits 16
org 0x7C00
    cli
    xor ax, ax
    mov ds, ax
    lgdt [gdtr]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp short $ + 2
    mov bx, 8               ; a flat data segment of 4 GiB
    mov es, bx
    and al, 0xFE
    mov cr0, eax
    xor ax, ax
    mov es, ax              ; back in real mode; the limit stays
    mov edi, 0x100000
    mov ecx, 0xFFFFFFFF
    mov al, 0x5A
    a32 rep stosb
    hlt

align 8
gdt:
    dq 0
    dq 0x00CF92000000FFFF    ; base 0, limit 4 GiB, data, writable
gdtr:
    dw gdtr - gdt - 1
    dd gdt

    times 446 - ($ - $$) db 0
    db 0x80, 1, 1, 0, 0x83, 15, 63, 15  ; one bootable entry, so that --explain has one to try
    dd 63, 1000
    times 510 - ($ - $$) db 0
    dw 0xAA55
