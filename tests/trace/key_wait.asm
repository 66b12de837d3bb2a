; Asks for a key and waits for it, as a prompt without a time-out does.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov si, prompt
    call print_string
    xor ah, ah
    int 0x16
    jmp give_up
prompt: db "Press a key", 0
%include "print.inc"
