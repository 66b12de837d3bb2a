; Code whose work is known from the cost of each thing it does
; (trace/cpu/work_cost.h), counted by hand: a read of three sectors and a
; character written, each BIOS call reached through its entry's IRET.
bits 16
org 0x7C00
    cli                         ; block 1: 6 instructions, 3 stores (INT)
    mov ax, 0x0203              ; read three sectors
    mov cx, 0x0002
    mov dx, 0x0080
    mov bx, 0x8000
    int 0x13
    mov ax, 0x0E41              ; block 3: 2 instructions, 3 stores; "A"
    int 0x10
    hlt                         ; block 5: 1 instruction
