; Reads the time-stamp counter in 600 places, one after the other, in code
; it writes itself: more places than the trace answers reads in.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov di, 0x1000
    mov cx, 600
    mov ax, 0x310F              ; RDTSC
    rep stosw
    mov al, 0xC3                ; RET
    stosb
    call 0x1000
    mov si, message
    call print_string
    jmp give_up

message db "ran", 0

%include "print.inc"
