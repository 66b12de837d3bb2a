; In 32-bit protected mode, changes the base of its code segment's
; descriptor to 100000h and loads the table again, without loading CS, so
; that the processor keeps the base it loaded (0); then runs code copied
; above the first 64 KiB that reads the time-stamp counter, whose first run
; stops to get the read answered and goes on from an IP of more than 16 bits,
; at the base the processor holds. Back in real mode, shows the gap between
; two reads, and gives up.
%define CHANGE_CODE_BASE
%include "protected_mode_tsc.inc"
