; Master boot code that tells an emulator by two reads of the time-stamp
; counter one instruction apart, and boots as exact80_mbr.asm does only when
; they differ as on a PC.
%define BEFORE_BOOT "tsc_gap.inc"
%include "exact80_mbr.asm"
