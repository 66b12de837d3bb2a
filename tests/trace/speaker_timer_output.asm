; Port 61h's bit 5, the output of the timer's counter 2, before and after the
; counter runs out. Shows, as 0000 or 0020: in mode 0 with the gate open, just
; after the count FFFFh (55 ms) is loaded and after a wait of 100 ms; in mode
; 3 (a square wave of that period), just after it is loaded.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ss, ax
    mov sp, 0x7C00
    mov al, 0xB0                ; counter 2, low then high byte, mode 0
    call load
    call show
    call wait_100ms
    call show
    call print_newline
    mov al, 0xB6                ; mode 3
    call load
    call show
    jmp give_up

; Sets counter 2's mode to AL and loads FFFFh, with the gate shut first and
; then open; the speaker stays off.
load:
    push ax
    in al, 0x61
    and al, 0xFC
    out 0x61, al
    pop ax
    out 0x43, al
    mov al, 0xFF
    out 0x42, al
    out 0x42, al
    in al, 0x61
    or al, 1
    out 0x61, al
    ret

show:
    in al, 0x61
    and ax, 0x20
    call print_hex16
    jmp print_blank

wait_100ms:
    mov cx, 1                   ; 186A0h microseconds
    mov dx, 0x86A0
    mov ah, 0x86
    int 0x15
    ret

%include "print.inc"
