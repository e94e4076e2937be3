; Benchmark: an idle session. Loops on 100 ms idle requests until something
; comes on \PIPE\IDLELOOP (or the host closes it).
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\IDLELOOP", 0

start:  mov dx, name
        call openpipe
.loop:  xor dx, dx
        mov ax, 100
        idlerequest
        mov si, buf
        mov cx, 1
        mov ax, 5F35h
        int 21h
        jc .end
        cmp ax, 3
        jne .end
        jcxz .loop
.end:   dos 3Eh
        quit 0
buf     db 0
