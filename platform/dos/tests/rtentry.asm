; Example interrupt entry of the runtime, used by RTCHECK: an entry on a
; free vector that runs a C++ handler on a stack of its own.

bits 16

%include "intentry.inc"

extern rtcheckhandler

section .data
global rtcheckhandlerss, rtcheckhandleresp, rtcheckguard
rtcheckguard      db 0
rtcheckcallerss   dw 0
rtcheckcalleresp  dd 0
rtcheckhandlerss  dw 0
rtcheckhandleresp dd 0

section .text.rtcheckentry progbits alloc exec nowrite align=1
global rtcheckentry
rtcheckentry:
        cmp     byte [cs:rtcheckguard], 0
        jne     .busy
        inc     byte [cs:rtcheckguard]
        ENTERHANDLER rtcheckcallerss, rtcheckcalleresp, rtcheckhandlerss, rtcheckhandleresp
        CALLHANDLER rtcheckhandler
        LEAVEHANDLER rtcheckcallerss, rtcheckcalleresp
        dec     byte [cs:rtcheckguard]
        iret
.busy:
        mov     ax, 0xBB00
        iret

section .note.GNU-stack noalloc noexec nowrite progbits
