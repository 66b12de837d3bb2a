; Asks interrupts 15h, 16h and 1Ah for what boot code and loaders use beside
; the disk and the screen, as memtest86+ and others do, shows what each
; answers (AX, then "c" when the carry is set), and last has the firmware
; switch the PC off through the power management.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ax, 0x5300          ; APM installation check
    xor bx, bx
    int 0x15
    call show               ; 0102: version 1.2
    mov ax, bx
    call print_hex16        ; 504D: "PM"
    call print_blank
    mov ax, cx
    call print_hex16        ; 0003: both protected-mode interfaces
    call print_blank
    mov ax, 0x5301          ; connect the real-mode interface
    xor bx, bx
    int 0x15
    call show               ; 5301: AH as it was
    mov ax, 0x530B          ; the next event: none
    int 0x15
    call show               ; 800B c
    mov ax, 0x5320          ; no such function
    int 0x15
    call show               ; 5320 c
    mov ax, 0xEC00          ; a function the firmware lacks
    clc
    int 0x15
    call show               ; 8600 c
    mov ah, 0xC1            ; the EBDA's segment
    int 0x15
    mov ax, es
    call show               ; 9FC0
    xor ax, ax
    mov es, ax
    mov ah, 0x09            ; the keyboard's functions
    clc
    int 0x16
    call show               ; 0930
    mov ax, 0x0F00          ; a clock function the firmware lacks
    clc
    int 0x1A
    call show               ; 0F00 c
    mov ah, 0x03            ; set the time to 12:34:56
    mov cx, 0x1234
    mov dx, 0x5600
    int 0x1A
    mov ah, 0x02
    int 0x1A
    mov ax, cx
    call show               ; 1234
    mov ax, 0x5307          ; switch every device off
    mov bx, 0x0001
    mov cx, 0x0003
    int 0x15
    mov si, still_on
    call print_string
    jmp give_up

; Writes AX, "c" when the carry is set, and a blank.
show:
    pushf
    call print_hex16
    popf
    jnc .blank
    mov ax, 0x0E63
    int 0x10
.blank:
    jmp print_blank

still_on:
    db "still on", 0
%include "print.inc"
