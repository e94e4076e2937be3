; Opens \PIPE\OPEN three times, with 3Dh, 5Bh and 6Ch, and writes '1', '2'
; and '3' on the three connections, closing each. Errorlevel 0, or 0E1h-0E3h
; for the open that failed.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\OPEN", 0
digit   db '1'

; sendclose: BX handle -> writes the digit, closes, next digit
sendclose:
        mov dx, digit
        mov cx, 1
        call writeall
        dos 3Eh
        inc byte [digit]
        ret

start:  mov dx, name
        mov al, 2               ; read/write
        dos 3Dh
        jc .bad1
        mov bx, ax
        call sendclose
        mov dx, name
        xor cx, cx
        dos 5Bh
        jc .bad2
        mov bx, ax
        call sendclose
        mov si, name
        mov bx, 2
        xor cx, cx
        mov dx, 12h             ; replace if it exists, create if not
        mov ax, 6C00h
        int 21h
        jc .bad3
        cmp cx, 1               ; a pipe is always just opened
        jne .bad3
        mov bx, ax
        call sendclose
        quit 0
.bad1:  quit 0E1h
.bad2:  quit 0E2h
.bad3:  quit 0E3h
