; Loads a Linux kernel's boot sector and setup (sectors 3000 and 3001, past
; every partition) at 9000:0000, fills in the header's fields a loader
; fills in, and enters the setup at 9020:0000 by the Linux boot protocol, as
; ISOLINUX and memtest86+'s own boot sector do: a kernel the disk starts.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jc failed
    mov ax, 0x9000
    mov es, ax
    mov byte [es:0x210], 0xFF           ; type_of_loader: undefined
    mov dword [es:0x214], 0x00100000    ; code32_start
    mov word [es:0x224], 0xDE00         ; heap_end_ptr
    jmp 0x9020:0
failed:
    int 0x18
packet:
    db 0x10, 0
    dw 2, 0, 0x9000
    dq 3000
