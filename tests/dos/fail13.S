# FAIL13.COM R|W: a resident test program that takes over interrupt 13h and
# fails every read (R, function 02h) or write (W, function 03h) of drive 80h
# with carry set, passing every other request on. Installed twice, both fail.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        jmp     install

previousHandler:
        .long   0
failedFunction:
        .byte   0

handler:
        cmpb    $0x80, %dl
        jne     1f
        cmpb    %cs:failedFunction, %ah
        jne     1f
        movb    $0x04, %ah              # status: sector not found
        sti
        stc
        lret    $2                      # return with this carry, dropping the saved flags
1:
        ljmp    *%cs:previousHandler
residentEnd:

install:
        movb    $3, %cs:failedFunction
        movw    $0x81, %si              # the command tail in the PSP
2:
        lodsb
        cmpb    $' ', %al
        je      2b
        andb    $0xDF, %al              # upper case
        cmpb    $'W', %al
        je      3f
        movb    $2, %cs:failedFunction
3:
#include "hook13.inc"

        .section .note.GNU-stack, "", @progbits
