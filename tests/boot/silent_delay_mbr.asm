; Master boot code that runs a silent delay of 2^27 rounds, then boots as
; exact80_mbr.asm does.
%define BEFORE_BOOT "silent_delay.inc"
%include "exact80_mbr.asm"
