; Waits for a key the way a door does, while its own timer handler (INT 1Ch)
; puts that key into the BIOS keyboard buffer after a number of ticks, as
; ZEMBDOOR's tick driver does. Command tail: a letter for the kind of wait,
; then the number of ticks before the key comes (default 27):
;   A INT 16h 00h          B INT 16h 10h
;   C INT 16h 01h loop     D INT 16h 11h loop
;   E INT 21h 08h          F INT 21h 06h DL=FFh loop
;   G INT 21h 0Bh loop, then 08h
; Over \PIPE\KEYWAIT it sends 'G' when the wait begins, then the key word it
; got (a word) and the BIOS ticks between the key's arrival and its reading
; (a word; 0 when the key is seen at the first poll after it came).
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
name    db "\PIPE\KEYWAIT", 0
KEY     equ 256 * 25h + 'k'

start:  mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        mov [mode], al
        xor cx, cx
.num:   lodsb
        sub al, '0'
        jb .numend
        cmp al, 9
        ja .numend
        imul cx, cx, 10
        xor ah, ah
        add cx, ax
        jmp .num
.numend:
        jcxz .deflt
        mov [countdown], cx
.deflt:
        mov dx, name
        call openpipe
        mov [handle], bx

        mov ax, 351Ch
        int 21h
        mov [old1c], bx
        mov [old1c + 2], es
        mov dx, tick
        mov ax, 251Ch
        int 21h

        mov bx, [handle]
        mov dx, go
        mov cx, 1
        call writeall

        mov al, [mode]
        sub al, 'A'
        cmp al, 6
        ja .badmode
        xor ah, ah
        mov bx, ax
        add bx, bx
        call [waits + bx]

        mov [result], ax
        call gettick
        sub eax, [stufftick]
        mov [result + 2], ax

        push ds
        lds dx, [old1c]
        mov ax, 251Ch
        int 21h
        pop ds

        mov bx, [handle]
        mov dx, result
        mov cx, 4
        call writeall
        dos 3Eh
        quit 0
.badmode:
        quit 1

waits   dw wait00, wait10, wait01, wait11, wait2108, wait2106, wait210b

wait00: mov ah, 0
        int 16h
        ret
wait10: mov ah, 10h
        int 16h
        ret
wait01: mov ah, 1
        int 16h
        jz wait01
        jmp wait00
wait11: mov ah, 11h
        int 16h
        jz wait11
        jmp wait10
wait2108:
        dos 8
        xor ah, ah
        ret
wait2106:
        mov dl, 0FFh
        dos 6
        jz wait2106
        xor ah, ah
        ret
wait210b:
        dos 0Bh
        or al, al
        jz wait210b
        jmp wait2108

; INT 1Ch: when the countdown runs out, the key goes into the buffer with
; interrupts off, and the tick count of that moment is kept.
tick:   cmp word [cs:countdown], 0
        je .chain
        dec word [cs:countdown]
        jnz .chain
        push eax
        push bx
        push ds
        mov ax, 40h
        mov ds, ax
        cli
        mov bx, [1Ch]
        mov word [bx], KEY
        add bx, 2
        cmp bx, [82h]
        jb .nowrap
        mov bx, [80h]
.nowrap:
        mov [1Ch], bx
        mov eax, [6Ch]
        mov [cs:stufftick], eax
        pop ds
        pop bx
        pop eax
.chain: jmp far [cs:old1c]

mode    db 0
countdown dw 27
handle  dw 0
old1c   dd 0
stufftick dd 0
go      db 'G'
result  dw 0, 0
