; Opens \PIPE\NOBODY, where nobody listens, with 3Ch, 3Dh, 5Bh and 6Ch.
; Errorlevel: the error code if all four fail alike with it, else 0E0h+call.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\NOBODY", 0

start:  mov dx, name
        xor cx, cx
        dos 3Ch
        jnc .ok3c
        mov di, ax              ; the error the others must match
        mov dx, name
        mov al, 0
        dos 3Dh
        jnc .other1
        cmp ax, di
        jne .other1
        mov dx, name
        xor cx, cx
        dos 5Bh
        jnc .other2
        cmp ax, di
        jne .other2
        mov si, name
        mov bx, 2               ; read/write
        xor cx, cx
        mov dx, 1               ; open if it exists, fail if not
        mov ax, 6C00h
        int 21h
        jnc .other3
        cmp ax, di
        jne .other3
        mov ax, di
        dos 4Ch
.ok3c:  quit 0E0h
.other1: quit 0E1h
.other2: quit 0E2h
.other3: quit 0E3h
