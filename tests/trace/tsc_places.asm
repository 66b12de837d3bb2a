; Reads the time-stamp counter in 600 places, one after the other, in code
; it writes itself: more places than the trace answers reads in.
bits 16
org 0x7C00
%define READ_PLACES 600
%define READ_ROUNDS 1
%include "tsc_reads.inc"
