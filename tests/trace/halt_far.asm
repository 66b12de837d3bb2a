; Moves itself to 0060:0000, waits there for one clock tick with STI and HLT,
; then says so and gives up: the PC goes on after the halt at CS:IP, not at IP.
bits 16
org 0
    cld
    xor ax, ax
    mov ds, ax
    mov si, 0x7C00
    mov ax, 0x0060
    mov es, ax
    xor di, di
    mov cx, 256
    rep movsw
    jmp 0x0060:moved
moved:
    mov ax, cs
    mov ds, ax
    sti
    hlt
    mov si, message
    call print_string
    jmp give_up
message: db "ok", 0
%include "print.inc"
