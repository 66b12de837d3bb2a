; Moves itself to 0000:0600, reads the first sector of partition 2 to
; 0000:7C00 by LBA and starts it, as a boot record does.
bits 16
org 0x0600
%include "relocate.inc"
    jmp start_partition_2
%include "start_partition_2.inc"
