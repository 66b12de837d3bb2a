; Master boot code that changes its code segment's descriptor in protected
; mode without loading CS again and runs code above the first 64 KiB, then
; boots as exact80_mbr.asm does.
%define BEFORE_BOOT "gdt_reload.inc"
%include "exact80_mbr.asm"
