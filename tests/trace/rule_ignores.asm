; A boot manager's choice: the first used entry, whatever its boot indicator.
%macro bootable 0
        cmp     byte [si + 4], 0        ; the system id, or the indicator once swapped
        jne     found
%endmacro
%include "rule_scan.inc"
