; Calls the disk functions that a fixed disk answers with success and nothing
; more (09h, 14h, 45h, 46h, 49h) and the extended seek (47h) to sector 1,
; and shows AH and the carry of each, then of a seek past the disk's end.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov si, functions
.next:
    lodsb
    test al, al
    jz .seek
    push si
    mov ah, al
    mov al, 0
    mov dl, 0x80
    mov si, packet
    int 0x13
    sbb al, al              ; AL = FFh on carry
    call print_hex16
    call print_blank
    pop si
    jmp .next
.seek:
    mov dword [packet + 8], 0x10000  ; past the disk's 4096 sectors
    mov ah, 0x47
    mov dl, 0x80
    mov si, packet
    int 0x13
    sbb al, al
    call print_hex16
    jmp give_up
%include "print.inc"
functions:
    db 0x09, 0x14, 0x45, 0x46, 0x49, 0x47, 0
packet:
    db 0x10, 0
    dw 1
    dw 0x8000, 0
    dq 1
