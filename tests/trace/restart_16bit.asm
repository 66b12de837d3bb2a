; A restart above 64 KiB in a 16-bit code segment of 4 GiB based at 20000h,
; whose code runs at an EIP of more than 16 bits (restart.inc).
%define CODE_BASE 0x00020000
%define CODE_32 0
%define READS_COUNTER 1
%include "restart.inc"
