# The one call of the BIOS fixed-disk service, interrupt 13h, in the DOS build.
# A BIOS or a disk controller's option ROM may change any register it likes:
# every 32-bit general register, EBP, DS, ES and the direction flag are put
# back as they were, since the code of g++ -m16 relies on all of them.
#
# int biosDiskCall(BiosDiskRegisters* registers), the pointer in EAX
# (regparm): AX, CX, DX, BX in, in that order; ES is set to the stack segment.
# AX and DX hold what the BIOS returned in them (the status; the count of
# fixed disks for function 08h). Returns 0 when carry comes back clear, -1
# when it is set.
        .code16
        .section .text.biosDiskCall, "ax"
        .globl  biosDiskCall
biosDiskCall:
        pushal                          # EAX ECX EDX EBX ESP EBP ESI EDI, 32 bytes
        pushw   %ds
        pushw   %es
        movw    %ax, %si                # the argument
        pushw   %si
        movw    (%si), %ax
        movw    2(%si), %cx
        movw    4(%si), %dx
        movw    6(%si), %bx
        pushw   %ss
        popw    %es
        stc                             # a BIOS that does nothing reads as a failure
        int     $0x13
        sti                             # some BIOSes return with interrupts off
        cld
        popw    %si                     # SS:SP are all that is trusted here
        movw    %sp, %bp
        movw    %ax, %ss:(%si)
        movw    %dx, %ss:4(%si)
        sbbl    %eax, %eax              # -1 with carry set, 0 with carry clear
        movl    %eax, 32(%bp)           # the saved EAX: the result, once popal is done
        popw    %es
        popw    %ds
        popal
        movzwl  %sp, %esp               # the upper half of ESP may be left dirty too
        retl                            # g++ -m16 code calls with a 32-bit call

        .section .note.GNU-stack, "", @progbits
