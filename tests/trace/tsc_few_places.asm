; Reads the time-stamp counter 16,000 times in 8 places: each read costs the
; emulator little more than its hook's call.
bits 16
org 0x7C00
%define READ_PLACES 8
%define READ_ROUNDS 2000
%include "tsc_reads.inc"
