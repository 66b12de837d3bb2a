# Start-up of the DOS .COM programs: checks the DOS version, sets up what the
# 32-bit-prefixed code from g++ -m16 relies on, calls main and ends the program
# through DOS with main's return value as its exit status.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        movb    $0x30, %ah              # DOS: get version (DOS 1 leaves AL 0)
        int     $0x21
        cmpb    $2, %al
        jae     1f
        int     $0x20                   # DOS 1: end the program, its only exit
1:
        cld
        movzwl  %sp, %esp               # the code addresses the stack through ESP
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        calll   main                    # g++ -m16 code returns with a 32-bit ret
        movb    $0x4C, %ah              # DOS: end the program with exit code AL
        int     $0x21

        .section .note.GNU-stack, "", @progbits
