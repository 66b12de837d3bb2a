; The BIOS's tick count after the code sets it (1Ah function 01h): one line a
; reading, each CX and DX of function 00h, then the count at 0040:006Ch (high
; word, low word). Set to 123456h and read at once; after the BIOS's wait
; (15h function 86h) of one second; then, 40 ms later, set to 100h late in
; a tick, and read 10 ms after that, when the next tick has come.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ss, ax
    mov sp, 0x7C00
    mov ah, 0x01
    mov cx, 0x0012
    mov dx, 0x3456
    int 0x1A
    call show
    mov cx, 0x000F              ; 1,000,000 microseconds
    mov dx, 0x4240
    call wait_cx_dx
    call show
    xor cx, cx                  ; 40,000
    mov dx, 40000
    call wait_cx_dx
    mov ah, 0x01
    xor cx, cx
    mov dx, 0x0100
    int 0x1A
    xor cx, cx                  ; 10,000
    mov dx, 10000
    call wait_cx_dx
    call show
    jmp give_up

wait_cx_dx:
    mov ah, 0x86
    int 0x15
    ret

show:
    mov ah, 0x00
    int 0x1A
    mov ax, cx
    call print_hex16
    call print_blank
    mov ax, dx
    call print_hex16
    call print_blank
    mov ax, [0x046E]
    call print_hex16
    call print_blank
    mov ax, [0x046C]
    call print_hex16
    jmp print_newline

%include "print.inc"
