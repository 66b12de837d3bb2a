; Enters the kernel's 32-bit code as GRUB's linux command does.
%define LINUX32
%include "kernel_enter32.inc"
