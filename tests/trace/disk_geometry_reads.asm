; Interrupt 13h function 08h on a disk whose cylinders need bits 8 and 9 from
; CL, and reads by CHS (02h) at the cylinders it gives. Shows CX and DX of 08h;
; then one line a read of one sector at the last head and sector: on the last
; cylinder 08h reports, on the one after it (the firmware keeps one back), on
; cylinder 256 and on the one past the end (its bits 8 to 9 of the cylinder
; lost when there are 1,024), each with AX after the call and the sector's
; number (each sector the test reads begins with its own number, low word
; first); then two sectors from the kept-back cylinder's last, which on a
; disk of whole cylinders runs past its end: AL is then the sectors moved,
; and the status (AH) not shown, as it is the firmware's own (SeaBIOS gives
; its disk driver's 0Ch, the trace 04h).
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ss, ax
    mov sp, 0x7C00
    mov ah, 0x08
    mov dl, 0x80
    int 0x13
    mov [parameters], cx
    mov [parameters + 2], dx
    mov ax, cx
    call print_hex16
    call print_blank
    mov ax, dx
    call print_hex16
    call print_newline
    mov ax, [parameters]        ; the last cylinder: CH, and CL's bits 6 and 7 above it
    xchg al, ah
    shr ah, 6
    call read_last
    inc ax
    call read_last
    push ax
    mov ax, 256
    call read_last
    pop ax
    inc ax
    call read_last
    dec ax
    mov byte [count], 2
    mov byte [status_shown], 0
    call read_last
    jmp give_up

; Reads [count] sectors from cylinder AX at the last head and sector 08h
; gave, to 1000:0000, and shows the line; keeps AX.
read_last:
    push ax
    mov ch, al                  ; bits 0-7 of the cylinder
    shl ah, 6
    mov cl, [parameters]
    and cl, 0x3F                ; the last sector
    or cl, ah                   ; bits 8 and 9 of the cylinder
    mov dh, [parameters + 3]    ; the last head
    mov dl, 0x80
    mov bx, 0x1000
    mov es, bx
    xor bx, bx
    mov dword [es:bx], 0xEEEEEEEE
    mov ah, 0x02
    mov al, [count]
    int 0x13
    and ah, [status_shown]
    call print_hex16
    call print_blank
    mov ax, [es:0]
    call print_hex16
    call print_blank
    mov ax, [es:2]
    call print_hex16
    call print_newline
    pop ax
    ret

%include "print.inc"
parameters dw 0, 0
count db 1
status_shown db 0xFF
