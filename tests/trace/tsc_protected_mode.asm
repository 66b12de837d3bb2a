; Reads the time-stamp counter twice in 32-bit protected mode, in code copied
; above the first 64 KiB: the first run of that block stops to get its reads
; answered, and the trace goes on from an IP of more than 16 bits. Back in
; real mode, shows the gap between the reads: the trace's clock, not the
; host's counter.
%include "protected_mode_tsc.inc"
