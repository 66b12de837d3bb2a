; A boot record that moves itself to 0000:0600, reads sector 1064, inside
; partition 2, where the test keeps a copy of this very sector, to 0000:8000,
; then runs more of its own moved code for the first time: the boot code's
; own, not code from the partition, so it gives up.
bits 16
org 0x0600
%include "relocate.inc"
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    call not_yet_run
    int 0x18
packet:
    db 0x10, 0
    dw 1, 0x8000, 0
    dq 1064
; Runs first after the read: the same bytes as at this place in sector 1064.
not_yet_run:
    mov eax, 0x0BADC0DE
    mov ebx, 0x12345678
    xor eax, ebx
    rol eax, 7
    mov ecx, eax
    shr ecx, 3
    add eax, ecx
    mov [0x0500], eax
    ret
