; Register-level services of the real runtime that C++ cannot express:
; calling an interrupt with a full register image, running a child program,
; and the idle request.  Called from gcc's 16-bit code: 32-bit return
; addresses, arguments in 4-byte stack slots from [esp+4], result in EAX,
; EBX ESI EDI EBP preserved, DS = ES = SS = CS on return and DF = 0.

bits 16


; Register image offsets (struct dosregs in dosmachine.h).
R_AX    equ 0
R_BX    equ 2
R_CX    equ 4
R_DX    equ 6
R_SI    equ 8
R_DI    equ 10
R_BP    equ 12
R_DS    equ 14
R_ES    equ 16
R_FLAGS equ 18

; bool intcall(uint8_t n, dosregs *r)
; Enters the handler of vector n as INT does: flags pushed, interrupts off,
; far call through the vector table.  No code is patched, so a handler may
; itself use intcall while an outer call (for example an exec) is pending.
section .text.intcall progbits alloc exec nowrite align=1
global intcall
intcall:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        push    ds
        push    es

        xor     ax, ax
        mov     fs, ax
        movzx   bx, byte [ebp+8]
        shl     bx, 2
        mov     si, [ebp+12]
        push    si                      ; the register image, for the way back

        pushf                           ; the frame the handler's IRET takes
        push    cs
        push    word .back
        push    word [fs:bx+2]          ; handler segment
        push    word [fs:bx]            ; handler offset

        mov     ax, [si+R_AX]
        mov     cx, [si+R_CX]
        mov     dx, [si+R_DX]
        mov     di, [si+R_DI]
        mov     bp, [si+R_BP]
        mov     es, [si+R_ES]
        push    word [si+R_DS]
        push    word [si+R_BX]
        mov     si, [si+R_SI]
        pop     bx
        pop     ds
        cli
        retf                            ; into the handler
.back:
        pushf
        push    ds
        push    bx
        push    bp
        mov     bp, cs
        mov     ds, bp
        mov     bp, sp
        mov     bx, [bp+8]              ; bp, bx, ds, flags, then the image
        mov     [bx+R_AX], ax
        mov     [bx+R_CX], cx
        mov     [bx+R_DX], dx
        mov     [bx+R_SI], si
        mov     [bx+R_DI], di
        mov     [bx+R_ES], es
        pop     word [bx+R_BP]
        pop     word [bx+R_BX]
        pop     word [bx+R_DS]
        pop     word [bx+R_FLAGS]
        pop     si
        movzx   eax, word [bx+R_FLAGS]
        and     eax, 1

        pop     es
        pop     ds
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        cld
        o32 ret

; uint16_t rt_exec(const char *program, void *paramblock)
; INT 21h AX=4B00h.  Some DOS versions return from EXEC with SS:SP
; destroyed, so both are kept in code-segment cells (only the main program
; runs children, one at a time).  Returns 0 or the DOS error.
section .text.rt_exec progbits alloc exec nowrite align=1
global rt_exec
rt_exec:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        push    ds
        push    es
        mov     dx, [ebp+8]
        mov     bx, [ebp+12]
        mov     [cs:execss], ss
        mov     [cs:execsp], esp
        mov     ax, 0x4B00
        int     0x21
        cli
        mov     ss, [cs:execss]
        mov     esp, [cs:execsp]
        sti
        jc      .failed
        xor     eax, eax
        jmp     .out
.failed:
        movzx   eax, ax
.out:
        pop     es
        pop     ds
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        cld
        o32 ret

execss  dw 0
execsp  dd 0

; void idlerequest(uint32_t ms)
; The OS/2 DOS session's idle call: HLT followed by the bytes 35h CAh with
; DX:AX = milliseconds.  Interrupts must be enabled so the HLT ends.  On a
; machine without the service the bytes decode as XOR AX,imm16 plus NOP
; after an ordinary HLT, which is harmless.
section .text.idlerequest progbits alloc exec nowrite align=1
global idlerequest
idlerequest:
        mov     ax, [esp+4]
        mov     dx, [esp+6]
        sti
        hlt
        db      0x35, 0xCA
        nop
        nop
        o32 ret

section .note.GNU-stack noalloc noexec nowrite progbits
