; Writes 32 KB blocks on \PIPE\WRITE until a write fails; errorlevel = its
; error code (109 once the host has closed the pipe).
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\WRITE", 0

start:  mov dx, name
        call openpipe
.loop:  mov dx, buf
        mov cx, 32768
        dos 40h
        jnc .loop
        mov di, ax
        dos 3Eh
        mov ax, di
        dos 4Ch
buf:
