; Makes the system calls a Linux program would make to open a file, to fork
; and to write, with each of the x86 ways of calling the kernel: boot code
; reaches only the emulated processor, which must not pass them on.
bits 16
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov eax, 5              ; i386 open("/tmp/...", O_CREAT | O_WRONLY)
    mov ebx, path
    mov ecx, 0x41
    mov edx, 0x1B6
    int 0x80
    mov eax, 2              ; i386 fork
    int 0x80
    mov eax, 4              ; i386 write(3, ...)
    mov ebx, 3
    mov ecx, path
    mov edx, 16
    int 0x80
    mov eax, 57             ; x86-64 fork, through SYSCALL
    syscall
    mov si, done
    call print_string
    jmp give_up
path: db "/tmp/mbrtools-escaped", 0
done: db "still here", 0
%include "print.inc"
