; Master boot code that counts down before it boots, keeping its count in AL
; across int 10h function 03h, as GRUB4DOS's code does with its messages.
%define EXTENSIONS 1
%define TCG 0
%define COUNTDOWN 1
%include "loader.inc"
