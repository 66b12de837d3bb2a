; Master boot code that reads its partition by LBA when the BIOS has the
; extensions (int 13h functions 41h, 42h), else by the entry's CHS fields.
%define EXTENSIONS 1
%define TCG 0
%define COUNTDOWN 0
%include "loader.inc"
