; ZEMBDOOR's timer entry (INT 08h).
;
; The previous handler runs first, on the interrupted program's stack, so the
; BIOS clock and the interrupt controller are served before anything of ours.
; Then the tick is counted; a tick that finds the guard taken (a pass or an
; INT 14h call in progress) ends there.  Otherwise the pass runs on the
; handler stack with interrupts enabled, in the 32-bit frame of the runtime's
; intentry.inc (SAVEALL32).

bits 16

%include "intentry.inc"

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
    SWITCHSTACK tickcallerss, tickcalleresp, handlerss, handleresp
    SAVEALL32
    sti
    call dword doortick
    cli
    RESTOREALL32
    SWITCHBACK tickcallerss, tickcalleresp
    dec byte [cs:inhandler]
.done:
    iret
