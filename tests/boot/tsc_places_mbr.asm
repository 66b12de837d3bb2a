; Master boot code that waits half a second timed by the time-stamp counter,
; read in 500 places at each pass, then boots as exact80_mbr.asm does.
%define BEFORE_BOOT "tsc_places.inc"
%include "exact80_mbr.asm"
