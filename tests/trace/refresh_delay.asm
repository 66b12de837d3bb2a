; Waits by counting 1,000 toggles of port 61h's refresh bit, as delay loops of
; PC boot code do (15 microseconds each on a PC); then says so and gives up.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov cx, 1000
    in al, 0x61
    and al, 0x10
    mov ah, al
toggle:
    in al, 0x61
    and al, 0x10
    cmp al, ah
    je toggle
    mov ah, al
    loop toggle
    mov si, message
    call print_string
    jmp give_up
message: db "refreshed", 0
%include "print.inc"
