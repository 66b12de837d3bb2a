; Interrupt 13h's sector transfers at their bounds: by CHS (02h) and by LBA
; (42h), 0, 1, 127, 128, 129 and 255 sectors from sector 1 to 1000:0000, and
; 2 sectors to 1000:FF00, across the 64 KiB line at 20000h. Each sector of the
; test's disk begins with its own number. One line a case: AX after the call
; (the status in AH; in AL the count that CHS calls give back, the packet's
; count after an LBA call), then the first word at the buffer, at the start of
; the last sector asked for and just past it: a sector's number, or EEEE where
; the call stored nothing.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ss, ax
    mov sp, 0x7C00
    mov si, cases
.next:
    cmp byte [si], 0
    je give_up
    call run_case
    add si, 6
    jmp .next

; The case at DS:SI: function, count, buffer segment and offset.
run_case:
    movzx eax, word [si + 2]
    shl eax, 4
    movzx ebx, word [si + 4]
    add eax, ebx
    mov [first], eax            ; the buffer's linear address
    movzx ecx, byte [si + 1]
    mov ebx, ecx
    jecxz .counted
    dec ebx
.counted:
    shl ebx, 9
    add ebx, eax
    mov [last], ebx             ; the last sector asked for
    shl ecx, 9
    add ecx, eax
    mov [past], ecx             ; just past it
    mov eax, [first]
    call mark
    mov eax, [last]
    call mark
    mov eax, [past]
    call mark
    mov al, [si + 1]
    cmp byte [si], 0x42
    je .lba
    mov ah, 0x02
    mov cx, 0x0002              ; cylinder 0, head 0, sector 2: sector 1
    mov dx, 0x0080
    mov es, [si + 2]
    mov bx, [si + 4]
    int 0x13
    jmp .show
.lba:
    movzx ax, byte [si + 1]
    mov [packet.count], ax
    mov ax, [si + 4]
    mov [packet.offset], ax
    mov ax, [si + 2]
    mov [packet.segment], ax
    push si
    mov si, packet
    mov ax, 0x4200
    mov dl, 0x80
    int 0x13
    pop si
    mov al, [packet.count]
.show:
    call print_hex16
    mov eax, [first]
    call show_word
    mov eax, [last]
    call show_word
    mov eax, [past]
    call show_word
    jmp print_newline

; The word at linear address EAX, through ES:DI.
point:
    mov edi, eax
    shr eax, 4
    mov es, ax
    and di, 0x0F
    ret

mark:
    call point
    mov word [es:di], 0xEEEE
    ret

show_word:
    call print_blank
    call point
    mov ax, [es:di]
    jmp print_hex16

%include "print.inc"

cases:
    db 0x02, 0
    dw 0x1000, 0x0000
    db 0x02, 1
    dw 0x1000, 0x0000
    db 0x02, 127
    dw 0x1000, 0x0000
    db 0x02, 128
    dw 0x1000, 0x0000
    db 0x02, 129
    dw 0x1000, 0x0000
    db 0x02, 255
    dw 0x1000, 0x0000
    db 0x02, 2
    dw 0x1000, 0xFF00
    db 0x42, 0
    dw 0x1000, 0x0000
    db 0x42, 1
    dw 0x1000, 0x0000
    db 0x42, 127
    dw 0x1000, 0x0000
    db 0x42, 128
    dw 0x1000, 0x0000
    db 0x42, 129
    dw 0x1000, 0x0000
    db 0x42, 255
    dw 0x1000, 0x0000
    db 0x42, 2
    dw 0x1000, 0xFF00
    db 0

first dd 0
last dd 0
past dd 0
packet:
    db 0x10, 0
.count dw 0
.offset dw 0
.segment dw 0
    dq 1
