; Reads the time-stamp counter in the forms code uses: two reads back to back
; (the second read's place is the first one's next instruction), one under an
; operand-size prefix, and one in code copied to another place and run there.
; Each answer follows the trace's clock: shows the gap between the back-to-back
; reads, the high word of the prefixed read, and the copied read's gap from
; the first.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    cli
    rdtsc
    mov ebx, eax
    rdtsc
    rdtsc
    sub eax, ebx
    call print_hex16            ; two reads of 10 us each after the first
    call print_blank
    db 0x66
    rdtsc
    shr eax, 16
    call print_hex16
    call print_blank
    mov si, copied
    mov di, 0x0600
    mov cx, copied_end - copied
    rep movsb
    call 0x0000:0x0600
    sub eax, ebx
    call print_hex16
    jmp give_up

copied:
    rdtsc
    retf
copied_end:

%include "print.inc"
