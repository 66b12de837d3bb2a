; Asks the TCG interface whether there is a TPM (int 1Ah AX=BB00h), as the
; boot code of Windows Vista and later does, and shows EAX's two halves and
; the carry.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov eax, 0xBB00
    int 0x1A
    sbb cx, cx              ; CX = -1 on carry
    push ax
    shr eax, 16
    call print_hex16
    pop ax
    call print_hex16        ; 00000023h: no TPM
    call print_blank
    mov ax, cx
    call print_hex16
    jmp give_up
%include "print.inc"
