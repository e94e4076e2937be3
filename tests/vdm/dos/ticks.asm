; Reads one byte from \PIPE\TICKS, which the host sends after a while, and
; writes back the number of BIOS ticks that passed during the read (a word).
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\TICKS", 0

start:  mov dx, name
        call openpipe
        mov dx, go
        mov cx, 1
        call writeall
        call gettick
        mov esi, eax
        mov dx, buf
        mov cx, 1
        call readexact
        call gettick
        sub eax, esi
        mov [buf], ax
        mov dx, buf
        mov cx, 2
        call writeall
        dos 3Eh
        quit 0
go      db 'G'
buf     dw 0
