; A menu with a time-out of a minute: polls the keyboard and reads the clock
; until 1,092 ticks have passed, then says so and gives up. A wait this long
; must still end in its time-out, not as a wait for a key.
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
    cmp dx, 1092
    jb poll
    mov si, done
    call print_string
    jmp give_up
done: db "a minute passed", 0
start: dw 0
%include "print.inc"
