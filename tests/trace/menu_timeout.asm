; A menu with a five-second time-out: polls the keyboard until 91 ticks have
; passed on the clock, then says so and gives up.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    xor ah, ah
    int 0x1A
    mov [start], dx
poll:
    mov ah, 0x01
    int 0x16
    jnz give_up
    xor ah, ah
    int 0x1A
    sub dx, [start]
    cmp dx, 91
    jb poll
    mov si, done
    call print_string
    jmp give_up
done: db "timed out", 0
start: dw 0
%include "print.inc"
