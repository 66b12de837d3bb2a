; A restart above 64 KiB in a flat 32-bit code segment (restart.inc).
%define CODE_BASE 0
%define CODE_32 1
%define READS_COUNTER 1
%include "restart.inc"
