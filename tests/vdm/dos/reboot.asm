; Sends 'R' on \PIPE\REBOOT, then restarts the machine with INT 19h.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\REBOOT", 0
msg     db 'R'

start:  mov dx, name
        call openpipe
        mov dx, msg
        mov cx, 1
        call writeall
        int 19h
        quit 0
