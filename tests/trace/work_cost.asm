; Code whose work is known from the cost of each thing it does
; (trace/cpu/work_cost.h), counted by hand: four blocks, their instructions
; and stores, and the translation of each block reached from another.
bits 16
org 0x7C00
    cli                         ; block 1: 4 instructions, 2 stores
    mov [0x0500], ax
    push ax
    jmp short second
second:
    pushf                       ; block 2: 2 instructions, 2 stores
    call third
    hlt                         ; block 4: 1 instruction
third:
    ret                         ; block 3: 1 instruction
