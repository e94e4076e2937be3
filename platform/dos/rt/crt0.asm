; Start-up of every .COM program of this system.
;
; DOS enters at CS:0100h with CS = DS = ES = SS = PSP.  gcc's 16-bit code
; assumes DS = ES = SS, DF = 0 and a zero high word in ESP, so those are
; established first.  The command tail at PSP:80h is copied before anything
; can call DOS, because the tail shares its bytes with the default DTA.

bits 16

extern dosmain
extern dosexit
extern rt_cmdtail
extern __bss_start
extern __bss_end
extern __stack_top
extern __init_array_start
extern __init_array_end

section .text.crt0 progbits alloc exec nowrite align=1

global _start
_start:
        cld
        mov     esp, __stack_top        ; 32-bit load: the high word must be 0

        ; zero the BSS (the stack above it is left as it is)
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        xor     al, al
        rep     stosb

        ; command tail: count byte at 80h, text from 81h, at most 126 bytes
        movzx   cx, byte [0x80]
        cmp     cx, 126
        jbe     .tailok
        mov     cx, 126
.tailok:
        mov     si, 0x81
        mov     di, rt_cmdtail
        rep     movsb
        mov     byte [di], 0

        ; global constructors
        mov     esi, __init_array_start
.ctor:
        cmp     esi, __init_array_end
        jae     .main
        push    esi
        mov     eax, [si]
        call    eax                     ; near call with a 32-bit return address
        pop     esi
        add     esi, 4
        jmp     .ctor

.main:
        call    dword dosmain
        push    eax
        call    dword dosexit           ; does not return
.hang:
        hlt
        jmp     .hang

section .note.GNU-stack noalloc noexec nowrite progbits
