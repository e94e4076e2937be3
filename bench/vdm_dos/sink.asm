; Benchmark: reads \PIPE\SINK until the host closes its end, then says 'D'.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\SINK", 0
done    db 'D'

start:  mov dx, name
        call openpipe
.loop:  mov dx, buf
        mov cx, 32768
        dos 3Fh
        jnc .loop
        mov dx, done
        mov cx, 1
        call writeall
        dos 3Eh
        quit 0
buf:
