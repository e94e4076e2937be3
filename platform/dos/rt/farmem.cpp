// Far memory access of the real runtime.  gcc never uses FS and GS, so FS
// carries the far segment; every routine loads it afresh, so an interrupt
// handler that changes FS (and restores it) cannot disturb a copy.
#include "dosmachine.h"

extern "C" {

uint16_t ownseg()
{
    uint16_t s;
    asm volatile("movw %%cs, %0" : "=r"(s));
    return s;
}

uint16_t pspseg()
{
    return ownseg();
}

uint16_t stackseg()
{
    uint16_t s;
    asm volatile("movw %%ss, %0" : "=r"(s));
    return s;
}

uint16_t stackptr()
{
    uint16_t p;
    asm volatile("movw %%sp, %0" : "=r"(p));
    return p;
}

farptr farof(const void *p)
{
    farptr f;
    f.off = (uint16_t)(uintptr_t)p;
    f.seg = ownseg();
    return f;
}

uint8_t peekb(uint16_t seg, uint16_t off)
{
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
    return v;
}

uint16_t peekw(uint16_t seg, uint16_t off)
{
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
    return v;
}

uint32_t peekd(uint16_t seg, uint16_t off)
{
    uint32_t v;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
    return v;
}

void pokeb(uint16_t seg, uint16_t off, uint8_t v)
{
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 : : "r"(seg), "r"((uint32_t)off), "q"(v) : "memory");
}

void pokew(uint16_t seg, uint16_t off, uint16_t v)
{
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 : : "r"(seg), "r"((uint32_t)off), "r"(v) : "memory");
}

void poked(uint16_t seg, uint16_t off, uint32_t v)
{
    asm volatile("movw %w0, %%fs\n\tmovl %2, %%fs:(%1)"
                 : : "r"(seg), "r"((uint32_t)off), "r"(v) : "memory");
}

// The block copies use the string instructions with 16-bit addressing (SI,
// DI, CX); DS or ES is switched for the copy and put back.
void fartonear(void *dst, uint16_t seg, uint16_t off, uint16_t n)
{
    uint32_t d = (uint16_t)(uintptr_t)dst, s = off, c = n;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+D"(d), "+S"(s), "+c"(c) : "r"(seg) : "memory");
}

void neartofar(uint16_t seg, uint16_t off, const void *src, uint16_t n)
{
    uint32_t d = off, s = (uint16_t)(uintptr_t)src, c = n;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+D"(d), "+S"(s), "+c"(c) : "r"(seg) : "memory");
}

void farcopy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n)
{
    uint32_t d = doff, s = soff, c = n;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w4, %%ds\n\t"
                 "rep movsb\n\tpopw %%es\n\tpopw %%ds"
                 : "+D"(d), "+S"(s), "+c"(c) : "r"(dseg), "r"(sseg) : "memory");
}

void disableints()
{
    asm volatile("cli" ::: "memory");
}

void enableints()
{
    asm volatile("sti" ::: "memory");
}

}  // extern "C"
