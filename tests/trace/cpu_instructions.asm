; Runs instructions that PCs have had for years and shows what they gave:
; POPCNT, MOVBE from and to memory, RDRAND and RDSEED (their carry), ADCX,
; ADOX, MONITOR and the one-byte INT1, whose vector the code points at its
; own handler first.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov word [1 * 4], int1
    mov word [1 * 4 + 2], 0
    mov bx, 0x0F0F
    popcnt ax, bx               ; 8
    call print_hex16
    call print_blank
    movbe ax, [value]           ; 3412
    call print_hex16
    movbe [value], ax           ; back to 1234 in memory
    mov ax, [value]
    call print_blank
    call print_hex16
    call print_blank
    rdrand ax
    mov ax, 0
    adc ax, 0                   ; 1: a number was given
    call print_hex16
    rdseed ax
    mov ax, 0
    adc ax, 0
    call print_hex16
    call print_blank
    stc
    mov eax, 1
    mov ebx, 2
    adcx eax, ebx               ; 1 + 2 + carry
    call print_hex16
    mov eax, 0x7FFFFFFF
    mov ebx, 0x7FFFFFFF
    clc
    adox eax, ebx               ; no overflow flag out of an unsigned sum that fits
    jo .bad
    mov ax, cs
    xor cx, cx
    xor dx, dx
    monitor
    db 0xF1                     ; INT1
    mov ax, [seen]
    call print_blank
    call print_hex16
    jmp give_up
.bad:
    mov ax, 0xBAD0
    call print_hex16
    jmp give_up
int1:
    mov word [cs:seen], 0x0001
    iret
value: dw 0x1234
seen: dw 0
%include "print.inc"
