; Reads sector 63 (cylinder 0, head 1, sector 1 on 16 heads of 63 sectors) by
; CHS to 0000:8000 and shows its first word, the status and carry; then asks
; for a sector past the track and shows the error.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ax, 0x0201          ; read one sector
    mov cx, 0x0001          ; cylinder 0, sector 1
    mov dx, 0x0180          ; head 1, drive 80h
    mov bx, 0x8000
    int 0x13
    sbb cx, cx              ; CX = -1 on carry
    call print_hex16        ; AX: status 00h, count 01h
    call print_blank
    mov ax, cx
    call print_hex16
    call print_blank
    mov ax, [0x8000]
    call print_hex16
    call print_blank
    mov ax, 0x0201
    mov cx, 0x0040          ; sector 64 of 63
    mov dx, 0x0080
    int 0x13
    sbb cx, cx
    mov al, 0
    call print_hex16        ; AH: 01h, a bad parameter
    mov ax, cx
    call print_hex16
    jmp give_up
%include "print.inc"
