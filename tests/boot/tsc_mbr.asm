; Master boot code that times a second's wait by the processor's time-stamp
; counter, calibrated against the timer's counter 2, before it boots, as GRUB
; and iPXE time their delays.
%define EXTENSIONS 1
%define TCG 0
%define COUNTDOWN 0
%define TSC_DELAY 1
%include "loader.inc"
