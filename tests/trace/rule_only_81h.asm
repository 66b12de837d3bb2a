; Follows no common rule: only a boot indicator of exactly 81h is bootable.
%macro bootable 0
        cmp     al, 0x81
        je      found
%endmacro
%include "rule_scan.inc"
