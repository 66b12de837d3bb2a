; Hooks the user's timer interrupt (1Ch), which the BIOS's clock handler calls
; at every tick, and waits for its count of five without halting: a loop that
; only the clock's interrupt, reaching the code's own handler, can end; then
; says so and gives up.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    cli
    mov word [0x1C * 4], tick
    mov word [0x1C * 4 + 2], 0
    sti
wait_ticks:
    cmp word [count], 5
    jb wait_ticks
    mov si, message
    call print_string
    jmp give_up
tick:
    inc word [cs:count]
    iret
count: dw 0
message: db "five ticks spun", 0
%include "print.inc"
