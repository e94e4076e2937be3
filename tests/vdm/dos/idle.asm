; On \PIPE\IDLE: sends 'A', makes one idle request of 2000 ms, sends 'B' and
; the number of BIOS ticks the request took (a word).
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\IDLE", 0

start:  mov dx, name
        call openpipe
        mov [handle], bx
        mov dx, msga
        mov cx, 1
        call writeall
        call gettick
        mov esi, eax
        xor dx, dx
        mov ax, 2000
        idlerequest
        call gettick
        sub eax, esi
        mov [ticks], ax
        mov bx, [handle]
        mov dx, msgb
        mov cx, 3
        call writeall
        dos 3Eh
        quit 0
handle  dw 0
msga    db 'A'
msgb    db 'B'
ticks   dw 0
