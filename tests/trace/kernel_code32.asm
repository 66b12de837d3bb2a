; A kernel's 32-bit code as the trace's tests keep it (sector 3010): it
; counts a while, then waits in a loop that only time could end, so that a
; trace that does not see it entered stops.
bits 32
    mov ecx, 0x1000
    xor eax, eax
.count:
    add eax, ecx
    rol eax, 5
    xor eax, 0x5A5A1234
    loop .count
    mov [0x8100], eax
    cli
.wait:
    jmp .wait
    times 512 - ($ - $$) db 0x90
