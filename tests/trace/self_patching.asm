; Patches an instruction's operand after the instruction ran once and after a
; write of data into the same 4 KiB page, as boot code that keeps its
; variables beside its code does, then runs it again. Shows what it gave the
; second time: 2222 when the emulator runs the code as it now is, 1111 when
; it runs what it translated before.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ss, ax
    mov sp, 0x7C00
    call patched                ; translated and run once
    mov [variable], ax          ; data beside the code
    mov word [patched + 1], 0x2222
    call patched
    call print_hex16
    jmp give_up
patched:
    mov ax, 0x1111
    ret
variable:
    dw 0
%include "print.inc"
