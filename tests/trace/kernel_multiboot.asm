; Enters the kernel as a Multiboot loader does.
%define MULTIBOOT
%include "kernel_enter32.inc"
