; Peeks \PIPE\PEEK and reports each step back on the pipe, as records of
; three words (AX, CX, carry):
;  1. IOCTL 4400h on the pipe handle
;  2. first peek (CX=2) that finds data, then its two bytes
;  3. a peek with CX=16
;  4. after sending 'W': the first peek whose state is not 3 (host closed)
;  5. a read of 16 bytes
;  6. the next read
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\PEEK", 0
handle  dw 0
wantw   db 'W'

; report: AX, CX, carry flag -> record on the pipe (flags preserved otherwise)
report: mov [rec], ax
        mov [rec+2], cx
        mov word [rec+4], 0
        jnc .nc
        mov word [rec+4], 1
.nc:    mov bx, [handle]
        mov dx, rec
        mov cx, 6
        jmp writeall

peekit: mov bx, [handle]
        mov si, pbuf
        xor di, di
        mov ax, 5F35h
        int 21h
        ret

start:  mov dx, name
        call openpipe
        mov [handle], bx
        mov ax, 4400h
        int 21h
        call report
.wait1: mov cx, 2
        call peekit
        jc .rep2
        jcxz .wait1
.rep2:  call report
        mov bx, [handle]
        mov dx, pbuf
        mov cx, 2
        call writeall
        mov cx, 16
        call peekit
        call report
        mov bx, [handle]
        mov dx, wantw
        mov cx, 1
        call writeall
.wait4: mov cx, 16
        call peekit
        jc .rep4
        cmp ax, 3
        je .wait4
.rep4:  call report
        mov bx, [handle]
        mov dx, pbuf
        mov cx, 16
        dos 3Fh
        call report
        mov bx, [handle]
        mov dx, pbuf
        mov cx, 16
        dos 3Fh
        call report
        mov bx, [handle]
        dos 3Eh
        quit 0
rec     times 6 db 0
pbuf    times 16 db 0
