; Echoes everything that comes on \PIPE\ECHO back to it, reading up to 4096
; bytes at a time, until a read fails: errorlevel = that read's error code
; (109 once the host has closed its end and everything was read).
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\ECHO", 0

start:  mov dx, name
        call openpipe
.loop:  mov dx, buf
        mov cx, 4096
        dos 3Fh
        jc .end
        mov cx, ax
        mov dx, buf
        call writeall
        jmp .loop
.end:   mov di, ax
        dos 3Eh
        mov ax, di
        dos 4Ch
buf:
