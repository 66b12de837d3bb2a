; Times a wait by the timer's counter 2, as GRUB measures the processor's
; clock: gate closed, mode 0 loaded with FFFFh, gate opened, then port 61h
; polled until counter 2's output (bit 5) rises. Shows the output before the
; gate opened (0000), whether its count ran down between two latches (0001),
; and whether the output rose before the poll gave up (0001).
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    in al, 0x61
    and al, 0xFC                ; gate and speaker off
    out 0x61, al
    mov al, 0xB0                ; counter 2, low then high byte, mode 0
    out 0x43, al
    mov al, 0xFF
    out 0x42, al
    out 0x42, al
    in al, 0x61
    and ax, 0x20
    call print_hex16
    call print_blank
    in al, 0x61
    or al, 0x01                 ; gate on, speaker still off
    out 0x61, al
    call latch_count
    mov bx, ax
    mov cx, 100                 ; some hundreds of instructions
.delay:
    loop .delay
    call latch_count
    cmp ax, bx
    mov ax, 1
    jb .latched
    xor ax, ax
.latched:
    call print_hex16
    call print_blank
    mov cx, 0xFFFF
.poll:
    in al, 0x61
    test al, 0x20
    jnz .rose
    loop .poll
    xor ax, ax
    jmp .shown
.rose:
    mov ax, 1
.shown:
    call print_hex16
    jmp give_up

; AX: counter 2's count, latched.
latch_count:
    mov al, 0x80
    out 0x43, al
    in al, 0x42
    mov ah, al
    in al, 0x42
    xchg al, ah
    ret
%include "print.inc"
