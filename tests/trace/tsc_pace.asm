; The time-stamp counter against known waits and known code, one number a
; line, each the difference of two reads (EAX, in hexadecimal): across the
; BIOS's wait (15h function 86h) of one second; across 18 ticks of the clock,
; from one tick's interrupt to the 18th after it, each waited for with HLT;
; across 1,000 rounds of LOOP; RDTSCP's ECX, then its difference from the read
; before it. Then EDX after a wait of five seconds from the start (the counter
; past 2^32), and how many of 64 reads, some after a BIOS call or a port
; read, did not come after the one before.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ss, ax
    mov sp, 0x7C00
    rdtsc
    mov [before], eax
    mov ah, 0x86
    mov cx, 0x000F              ; 1,000,000 microseconds
    mov dx, 0x4240
    int 0x15
    call show_since

    sti
    hlt                         ; to the next tick's interrupt
    rdtsc
    mov [before], eax
    mov cx, 18
.tick:
    hlt
    loop .tick
    call show_since
    cli

    rdtsc
    mov [before], eax
    mov cx, 1000
.round:
    loop .round
    call show_since

    mov ecx, 0xFFFFFFFF
    rdtsc
    mov [before], eax
    rdtscp
    push eax
    mov eax, ecx
    call print_hex32
    call print_newline
    pop eax
    sub eax, [before]
    call print_hex32
    call print_newline

    mov ah, 0x86
    mov cx, 0x004C              ; 5,000,000 microseconds
    mov dx, 0x4B40
    int 0x15
    rdtsc
    mov eax, edx
    call print_hex32
    call print_newline

    xor bp, bp                  ; reads that did not come after the one before
    mov cx, 64
    rdtsc
    mov [before], eax
    mov [before + 4], edx
.read:
    test cl, 3
    jnz .no_call
    mov ah, 0x01                ; keyboard: any key? (none, at once)
    int 0x16
.no_call:
    test cl, 5
    jnz .no_port
    in al, 0x61
.no_port:
    rdtsc
    cmp edx, [before + 4]
    ja .later
    jb .earlier
    cmp eax, [before]
    ja .later
.earlier:
    inc bp
.later:
    mov [before], eax
    mov [before + 4], edx
    loop .read
    mov ax, bp
    call print_hex16
    jmp give_up

; Shows EAX less [before], after a read.
show_since:
    rdtsc
    sub eax, [before]
    call print_hex32
    jmp print_newline

print_hex32:
    push eax
    shr eax, 16
    call print_hex16
    pop eax
    jmp print_hex16

%include "print.inc"
before dd 0, 0
