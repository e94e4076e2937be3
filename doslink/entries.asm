; Interrupt entries of the DOS link runtime.
;
; Every entry that runs C++ code switches to a stack of ours and builds the
; 32-bit register frame there (SWITCHSTACK, SAVEALL32 of the runtime's
; intentry.inc). Cells the entries need before DS is loaded are reached
; through CS (in a .COM program CS = DS, so C++ globals are reachable that
; way too).

bits 16

%include "intentry.inc"

extern inhandler, diskbusy
extern int14service, int2aservice

global int14entry, int13hook, int25hook, int26hook, int2ahook
global oldint08, oldint13, oldint25, oldint26, oldint2a
global handlerss, handleresp, busyreply

section .data
align 4
oldint08:   dd 0
oldint13:   dd 0
oldint25:   dd 0
oldint26:   dd 0
oldint2a:   dd 0
handleresp: dd 0
handlerss:  dw 0
callerss:   dw 0
calleresp:  dd 0
critss:     dw 0
critesp:    dd 0
busyreply:  db 1

section .bss
align 4
critstack:  resb 128
critstacktop:

section .text

; INT 14h: one call at a time. A call that finds the guard set is answered
; at once: for the status, transmit and read-ahead functions with the FOSSIL
; "nothing there, no room" values, otherwise unchanged.
int14entry:
    cmp byte [cs:inhandler], 0
    jne .busy
    inc byte [cs:inhandler]
    SWITCHSTACK callerss, calleresp, handlerss, handleresp
    SAVEALL32
    sti
    movzx eax, sp
    push eax
    call dword int14service
    add sp, 4
    cli
    RESTOREALL32
    SWITCHBACK callerss, calleresp
    dec byte [cs:inhandler]
    iret
.busy:
    cmp byte [cs:busyreply], 0
    je .done
    cmp ah, 0x00
    je .nothing
    cmp ah, 0x01
    je .nothing
    cmp ah, 0x03
    je .nothing
    cmp ah, 0x0C
    je .none
    cmp ah, 0x0D
    je .none
.done:
    iret
.nothing:
    mov ax, 0x0088
    iret
.none:
    mov ax, 0xFFFF
    iret

; INT 13h: count the call while the previous handler runs and return its
; flags (carry = error) to the caller.
int13hook:
    inc byte [cs:diskbusy]
    pushf
    call far [cs:oldint13]
    pushf
    dec byte [cs:diskbusy]
    popf
    retf 2

; INT 25h/26h: DOS's convention leaves the caller's flags word on its
; stack; the previous handler is far-called without a flags word of ours
; and we return the same way it does.
int25hook:
    inc byte [cs:diskbusy]
    call far [cs:oldint25]
    pushf
    dec byte [cs:diskbusy]
    popf
    retf

int26hook:
    inc byte [cs:diskbusy]
    call far [cs:oldint26]
    pushf
    dec byte [cs:diskbusy]
    popf
    retf

; INT 2Ah: note the critical section, then always chain. Runs with
; interrupts off from start to end, so its small stack is never shared.
int2ahook:
    pushf
    cli
    mov [cs:critss], ss
    mov [cs:critesp], esp
    push cs
    pop ss
    mov esp, critstacktop
    SAVEALL32
    movzx eax, sp
    push eax
    call dword int2aservice
    add sp, 4
    RESTOREALL32
    mov ss, [cs:critss]
    mov esp, [cs:critesp]
    popf
    jmp far [cs:oldint2a]
