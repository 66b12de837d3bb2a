; Master boot code that turns on paging and reads the time-stamp counter in
; code run through the page tables, then boots as exact80_mbr.asm does unless
; the count is another machine's.
%define BEFORE_BOOT "paging.inc"
%include "exact80_mbr.asm"
