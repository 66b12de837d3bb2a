; Waits in a busy loop of 34 million instructions, some tens of milliseconds
; on a PC, then boots partition 2 as boot_partition.asm does.
bits 16
org 0x0600
%include "relocate.inc"
    mov ecx, 17000000
delay:
    dec ecx
    jnz delay
    jmp start_partition_2
%include "start_partition_2.inc"
