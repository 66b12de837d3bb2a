; Times the time-stamp counter against the timer's counter 2 as GRUB does,
; then counts the rounds of a quarter-second wait timed by it alone, and takes
; a number from RDRAND: all three follow the trace's own clock and seed, so a
; trace shows the same whatever the host. Shows the time stamps in 55 ms, the
; rounds and the number.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    in al, 0x61
    and al, 0xFC
    out 0x61, al
    mov al, 0xB0                ; counter 2: low then high byte, mode 0
    out 0x43, al
    mov al, 0xFF
    out 0x42, al
    out 0x42, al
    in al, 0x61
    or al, 0x01
    out 0x61, al
    rdtsc
    mov ebx, eax
counting:
    in al, 0x61
    test al, 0x20
    jz counting
    rdtsc
    sub eax, ebx
    mov [perTick], eax
    mov ecx, 4                  ; a quarter of 18 ticks: 4.5, close enough
    mul ecx
    mov ecx, eax
    rdtsc
    mov ebx, eax
    xor si, si
waiting:
    inc si
    rdtsc
    sub eax, ebx
    cmp eax, ecx
    jb waiting
    mov eax, [perTick]
    shr eax, 16
    call print_hex16
    mov ax, [perTick]
    call print_hex16
    call print_blank
    mov ax, si
    call print_hex16
    call print_blank
    rdrand ax
    call print_hex16
    jmp give_up

%include "print.inc"
perTick dd 0
