# CLOB13.COM: a resident test program that stands for a careless BIOS. It takes
# over interrupt 13h and, on every read (02h), write (03h) or request for the
# drive parameters (08h) of drive 80h, calls the real handler and then, before
# returning, changes EBP, the upper halves of EAX, EBX, ECX, EDX, ESI and EDI,
# DS and ES, keeping the carry flag, AH and DL that the real handler returned.
# Every other request is passed on.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        jmp     install

previousHandler:
        .long   0

handler:
        cmpb    $0x80, %dl
        jne     2f
        cmpb    $0x02, %ah
        je      1f
        cmpb    $0x03, %ah
        je      1f
        cmpb    $0x08, %ah
        jne     2f
1:
        pushfw                          # as the int instruction would
        lcall   *%cs:previousHandler
        pushfw                          # the real handler's flags, carry included
        xorl    $0x5A5A0000, %eax
        xorl    $0xA5A50000, %ebx
        xorl    $0x3C3C0000, %ecx
        xorl    $0xC3C30000, %edx
        xorl    $0x69690000, %esi
        xorl    $0x96960000, %edi
        movl    $0xDEADBEEF, %ebp
        pushw   $0xB800
        popw    %ds
        pushw   $0xB000
        popw    %es
        popfw
        lret    $2                      # return with these flags, dropping the saved ones
2:
        ljmp    *%cs:previousHandler
residentEnd:

install:
#include "hook13.inc"

        .section .note.GNU-stack, "", @progbits
