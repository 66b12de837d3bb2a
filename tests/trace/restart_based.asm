; A restart above 64 KiB in a 32-bit code segment based at 1020000h, a base
; whose descriptor needs all of bytes 2, 3, 4 and 7 (restart.inc).
%define CODE_BASE 0x01020000
%define CODE_32 1
%define READS_COUNTER 1
%include "restart.inc"
