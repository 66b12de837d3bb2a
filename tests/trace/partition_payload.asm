; Code kept in a file inside partition 2 (the test puts it in sector 1064, at
; byte 37h): what a next stage loads and runs, as GRUB runs its modules.
bits 16
    mov eax, 0x12345678     ; the loader patches this value, as a relocation
    mov ebx, 0x0BADF00D
    add eax, ebx
    xor ecx, ecx
    mov cx, 0x0010
again:
    rol eax, 3
    xor eax, ecx
    loop again
    mov [0x0100], eax
    int 0x18
