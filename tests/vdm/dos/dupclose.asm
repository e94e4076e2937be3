; Close ends the connection only with the last duplicate handle: opens
; \PIPE\DUP, duplicates the handle (45h), closes the first, writes 'X'
; through the duplicate, waits for a byte from the host, then closes the
; duplicate. Errorlevel 0, or FAIL_* for the step that failed.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\DUP", 0
msg     db 'X'

start:  mov dx, name
        call openpipe
        dos 45h
        jc .bad
        mov si, ax
        dos 3Eh                 ; the first handle
        jc .bad
        mov bx, si
        mov dx, msg
        mov cx, 1
        call writeall
        mov dx, buf
        mov cx, 1
        call readexact
        dos 3Eh                 ; the last one
        jc .bad
        quit 0
.bad:   quit 0E0h
buf     db 0
