; Master boot code that asks the TCG interface for a TPM (int 1Ah AX=BB00h)
; before it starts the partition, as the code of Windows Vista and later does,
; and starts it only when EAX comes back non-zero.
%define EXTENSIONS 1
%define TCG 1
%define COUNTDOWN 0
%include "loader.inc"
