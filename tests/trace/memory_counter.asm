; Counts in memory, its registers and flags the same at every pass, until
; the count wraps after 65,536 passes; then says so and gives up. The loop
; changes memory, so it is not one that nothing can end.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
again:
    inc word [count]
    jz wrapped
    cmp ax, ax                  ; the flags as at the last pass
    jmp again
wrapped:
    mov si, message
    call print_string
    jmp give_up
count: dw 0
message: db "wrapped", 0
%include "print.inc"
