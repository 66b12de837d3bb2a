; Reads the time-stamp counter 16,000 times in 400 places: at each read the
; emulator walks the hooks of all 400, and the work counts it.
bits 16
org 0x7C00
%define READ_PLACES 400
%define READ_ROUNDS 40
%include "tsc_reads.inc"
