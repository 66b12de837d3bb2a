# Start-up of the DOS .COM programs: checks the DOS version and the processor,
# sets up what the 32-bit-prefixed code from g++ -m16 relies on, calls main and
# ends the program through DOS with main's return value as its exit status.
#
# Up to cpu_is_386 only 8086 instructions may stand here: on an 8086 or 80286
# an operand-size prefix means something else, and the program would run
# garbage, possibly into a disk write. A test disassembles this stretch.
        .code16
        .section .startup, "ax"
        .globl _start, cpu_is_386
_start:
        movb    $0x30, %ah              # DOS: get version (DOS 1 leaves AL 0)
        int     $0x21
        cmpb    $2, %al
        jae     1f
        int     $0x20                   # DOS 1: end the program, its only exit
1:
        # FLAGS bits 12 to 15 always read as 1 on an 8086, 8088 or 80186, and
        # always as 0 on an 80286 in real mode; a 386 keeps what is stored.
        # The tests run both branches on DOSBox-X's 8086, 80186, 286 and 386.
        pushfw
        popw    %bx                     # the flags as they are
        movw    %bx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      2f
        movw    %bx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        testw   $0x7000, %ax
        jnz     cpu_is_386
2:
        pushw   %bx
        popfw
        movw    $needs386, %dx          # DOS: write the $-terminated text at DS:DX
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax            # DOS: end the program with exit code 1
        int     $0x21

cpu_is_386:
        pushw   %bx
        popfw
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

needs386:
        .ascii  "This program needs an 80386 or later processor\r\n$"

        .section .note.GNU-stack, "", @progbits
