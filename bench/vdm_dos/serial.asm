; Benchmark of DOSBox's own serial link, the usual way to bridge a door:
; COM1 (3F8h) at 115200 baud, 8N1, polled. "SERIAL S" sends 32768 bytes,
; "SERIAL E" echoes every byte it receives, forever.
        bits 16
        org 100h
        jmp start
%include "vdmtest.inc"
COM     equ 3F8h

start:  mov dx, COM+3
        mov al, 80h             ; divisor latch
        out dx, al
        mov dx, COM
        mov al, 1               ; 115200 baud
        out dx, al
        inc dx
        xor al, al
        out dx, al
        mov dx, COM+3
        mov al, 03h             ; 8N1
        out dx, al
        mov dx, COM+1
        xor al, al              ; no interrupts
        out dx, al
        mov dx, COM+4
        mov al, 03h             ; DTR, RTS
        out dx, al
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        cmp al, 'E'
        je echo
send:   mov cx, 32768
.next:  call putc
        loop .next
.drain: mov dx, COM+5           ; let the last byte go
        in al, dx
        test al, 40h
        jz .drain
        xor dx, dx              ; and give DOSBox time to pass it on
        mov ax, 2000
        idlerequest
        quit 0
echo:   mov dx, COM+5
        in al, dx
        test al, 1
        jz echo
        mov dx, COM
        in al, dx
        call putc
        jmp echo
; putc: AL -> COM1 once the transmitter holds nothing
putc:   push ax
        mov dx, COM+5
.wait:  in al, dx
        test al, 20h
        jz .wait
        pop ax
        mov dx, COM
        out dx, al
        ret
