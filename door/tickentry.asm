; ZEMBDOOR's timer entry (INT 08h).
;
; The previous handler runs first, on the interrupted program's stack, so the
; BIOS clock and the interrupt controller are served before anything of ours.
; Then the tick is counted; a tick that finds the guard taken (a pass or an
; INT 14h call in progress) ends there.  Otherwise the pass runs on the
; handler stack with interrupts enabled.  gcc's code needs DS = ES = SS,
; DF = 0 and a zero high word in ESP, which the interrupted door does not
; promise, hence the stack switch and the full register frame.

bits 16

extern inhandler, tickcount, doortick
extern oldint08, handlerss, handleresp

global tickentry

section .data
align 4
tickcalleresp: dd 0
tickcallerss:  dw 0

section .text

tickentry:
    pushf
    call far [cs:oldint08]
    inc word [cs:tickcount]
    cmp byte [cs:inhandler], 0
    jne .done
    inc byte [cs:inhandler]
    mov [cs:tickcallerss], ss
    mov [cs:tickcalleresp], esp
    mov ss, [cs:handlerss]
    mov esp, [cs:handleresp]
    pushad
    push ds
    push es
    push fs
    push gs
    mov ax, cs
    mov ds, ax
    mov es, ax
    cld
    sti
    call dword doortick
    cli
    pop gs
    pop fs
    pop es
    pop ds
    popad
    mov ss, [cs:tickcallerss]
    mov esp, [cs:tickcalleresp]
    dec byte [cs:inhandler]
.done:
    iret
