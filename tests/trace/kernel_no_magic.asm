; Jumps to the kernel's code with none of the registers a loader sets: code
; the boot code read, but no kernel entered by a protocol.
%include "kernel_enter32.inc"
