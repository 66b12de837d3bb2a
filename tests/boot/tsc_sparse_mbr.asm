; Master boot code that waits half a second timed by the time-stamp counter,
; which it reads once every 300 instructions or so, then boots as
; exact80_mbr.asm does.
%define BEFORE_BOOT "tsc_sparse_wait.inc"
%include "exact80_mbr.asm"
