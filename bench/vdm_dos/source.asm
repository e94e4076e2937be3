; Benchmark: writes 32 KB blocks on \PIPE\SOURCE until the host closes it.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\SOURCE", 0

start:  mov dx, name
        call openpipe
.loop:  mov dx, buf
        mov cx, 32768
        dos 40h
        jnc .loop
        dos 3Eh
        quit 0
buf:
