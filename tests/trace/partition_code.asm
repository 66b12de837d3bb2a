; A next stage of its own that reads a file from inside partition 2 (sectors
; 1064 and 1065), copies the code in it to 2000:0000, patches a value in it
; as a loader relocates what it loads, and runs it: a boot of partition 2,
; whose first sector is never started.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jc failed
    mov si, 0x8000 + 0x37
    mov ax, 0x2000
    mov es, ax
    xor di, di
    mov cx, 128
    rep movsb
    mov dword [es:2], 0x55AA55AA
    jmp 0x2000:0
failed:
    int 0x18
packet:
    db 0x10, 0
    dw 2, 0x8000, 0
    dq 1064
