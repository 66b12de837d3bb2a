; Reads partition 2's first sector to 0000:7C00, writes its drive number and
; hidden sectors into the parameter block there, as FreeDOS's MBR and many
; boot managers do, and starts it: still a start of partition 2.
bits 16
org 0x0600
%include "relocate.inc"
    mov ah, 0x42
    mov dl, 0x80
    mov si, packet
    int 0x13
    jc failed
    mov dword [0x7C00 + 0x1C], 1063   ; the hidden sectors
    mov byte [0x7C00 + 0x24], 0x80    ; the drive number
    jmp 0:0x7C00
failed:
    int 0x18
packet:
    db 0x10, 0
    dw 1, 0x7C00, 0
    dq 1063
