; ZEMBPORT's timer entry: the previous INT 08h handler runs first (it ends
; the hardware interrupt), then tickwatch on a small stack of our own.
;
; tickwatch runs with interrupts off until its INT 14h request enters the
; FOSSIL service, which enables them; a tick that arrives meanwhile enters
; here a second time and only counts down (its own INT 14h request gets the
; busy reply, with interrupts still off). So at most two passes are ever
; active, and each gets its own stack. A third could only come from a
; handler that enables interrupts; it is chained and skipped.

bits 16

%include "intentry.inc"

extern oldint08, tickwatch
global tickentry

section .data
tickdepth:  db 0
tmpss:      dw 0
tmpesp:     dd 0

section .bss
align 4
tickstack2: resb 160
tickstack2top:
tickstack1: resb 160
tickstack1top:

section .text

tickentry:
    pushf
    call far [cs:oldint08]
    cli
    cmp byte [cs:tickdepth], 2
    jae .skip
    mov [cs:tmpss], ss
    mov [cs:tmpesp], esp
    push cs
    pop ss
    cmp byte [cs:tickdepth], 0
    jne .second
    mov esp, tickstack1top
    jmp .switched
.second:
    mov esp, tickstack2top
.switched:
    inc byte [cs:tickdepth]
    push word [cs:tmpss]
    push dword [cs:tmpesp]
    SAVEALL32
    call dword tickwatch
    cli
    RESTOREALL32
    dec byte [cs:tickdepth]
    lss esp, [esp]
.skip:
    iret
