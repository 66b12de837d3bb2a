; Waits half a second timed by the time-stamp counter, which it reads only
; once every 300 instructions or so, then boots partition 2 as
; boot_partition.asm does. Each pass of the wait is the same as the last but
; for the counter's value: the clock moves on to the next tick at each, and
; half a second passes in a few passes, as it does on a PC in millions.
bits 16
org 0x0600
%include "relocate.inc"
    rdtsc
    mov ebx, eax
    mov edi, edx
wait_pass:
    mov cx, 150
spin:
    dec cx
    jnz spin
    rdtsc
    sub eax, ebx
    sbb edx, edi
    jnz waited
    cmp eax, 500000000
    jb wait_pass
waited:
    jmp start_partition_2
%include "start_partition_2.inc"
