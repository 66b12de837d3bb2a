; Counts the passes of a loop of two blocks in both of them until the
; clock's first tick has come and gone. The first block reads the time-stamp
; counter, and the library, which then answers at hooks, leaves EIP where the
; last hook was: the interrupt, taken in the second block, must return there,
; not into the first. Shows how much the counts differ, none.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    sti
    xor esi, esi
    xor edi, edi
    mov ecx, 2000000
first:
    rdtsc
    inc edi
    jmp second
second:
    inc esi
    dec ecx
    jnz first
    mov eax, edi
    sub eax, esi
    call print_hex16
    jmp give_up
%include "print.inc"
