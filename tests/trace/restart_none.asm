; The code of restart_flat.asm with a two-byte NOP in place of its read of
; the time-stamp counter: the same instructions, and no restart (restart.inc).
%define CODE_BASE 0
%define CODE_32 1
%define READS_COUNTER 0
%include "restart.inc"
