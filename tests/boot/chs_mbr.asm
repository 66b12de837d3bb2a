; Master boot code that reads its partition only by the entry's CHS fields
; (int 13h function 02h), as DOS's and Windows 2000's code does.
%define EXTENSIONS 0
%define TCG 0
%define COUNTDOWN 0
%include "loader.inc"
