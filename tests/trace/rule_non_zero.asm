; Takes any non-zero boot indicator as bootable.
%macro bootable 0
        test    al, al
        jnz     found
%endmacro
%include "rule_scan.inc"
