; Flag files on drive X: finds X:\OTHER.1 (so the directory is read), says
; 'R' on \PIPE\FLAG, waits for a byte (the host has renamed OTHER.1 to
; FLAG.1 meanwhile), then looks for X:\FLAG.1. Errorlevel: 0 found, else the
; find-first error code; 0E0h if OTHER.1 was not there at the start.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\FLAG", 0
other   db "X:\OTHER.1", 0
flag    db "X:\FLAG.1", 0
msg     db 'R'

start:  mov dx, other
        xor cx, cx
        dos 4Eh
        jc .noother
        mov dx, name
        call openpipe
        mov dx, msg
        mov cx, 1
        call writeall
        mov dx, buf
        mov cx, 1
        call readexact
        mov dx, flag
        xor cx, cx
        dos 4Eh
        jc .notfound
        quit 0
.notfound:
        dos 4Ch
.noother:
        quit 0E0h
buf     db 0
