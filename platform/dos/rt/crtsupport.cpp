// What gcc's code expects from a C library, and the heap above the image.
#include "dosmachine.h"

// Symbols of the linker script.
extern "C" char __heap_start[];

extern "C" {

// The block moves use the string instructions (16-bit addressing in our
// segment, DS = ES).
void *memcpy(void *dst, const void *src, size_t n) noexcept
{
    uint32_t d = (uint16_t)(uintptr_t)dst, s = (uint16_t)(uintptr_t)src, c = (uint16_t)n;
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(c) : : "memory");
    return dst;
}

void *memmove(void *dst, const void *src, size_t n) noexcept
{
    uint32_t d = (uint16_t)(uintptr_t)dst, s = (uint16_t)(uintptr_t)src, c = (uint16_t)n;
    if (!c || d == s)
        return dst;
    if (d < s) {
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(c) : : "memory");
    } else {
        d += c - 1;
        s += c - 1;
        asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(c) : : "memory");
    }
    return dst;
}

void *memset(void *dst, int v, size_t n) noexcept
{
    uint32_t d = (uint16_t)(uintptr_t)dst, c = (uint16_t)n;
    asm volatile("rep stosb" : "+D"(d), "+c"(c) : "a"(v) : "memory");
    return dst;
}

int memcmp(const void *a, const void *b, size_t n) noexcept
{
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    for (; n; n--, x++, y++)
        if (*x != *y)
            return *x - *y;
    return 0;
}

size_t strlen(const char *s) noexcept
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

// Static objects are never destroyed: the program ends with INT 21h 4Ch.
void *__dso_handle = nullptr;
int __cxa_atexit(void (*)(void *), void *, void *) { return 0; }
void __cxa_pure_virtual() { dosexit(255); }

// Bump allocator from the end of the stack (see the linker script) to the
// end of the segment or of the memory DOS gave us, whichever comes first.
static uint16_t heapnext;

void *heapalloc(uint16_t n)
{
    if (!heapnext)
        heapnext = (uint16_t)(uintptr_t)__heap_start;
    uint32_t limit = 0xFFF0;
    uint16_t top = peekw(pspseg(), 2);           // first paragraph after our memory
    uint32_t have = (uint32_t)(uint16_t)(top - pspseg()) * 16;
    if (have < limit)
        limit = have;
    if ((uint32_t)heapnext + n > limit)
        return nullptr;
    void *p = (void *)(uintptr_t)heapnext;
    heapnext += n;
    return p;
}

uint16_t heaptop()
{
    if (!heapnext)
        heapnext = (uint16_t)(uintptr_t)__heap_start;
    return heapnext;
}

}  // extern "C"

void *operator new(size_t n) { return heapalloc((uint16_t)n); }
void *operator new[](size_t n) { return heapalloc((uint16_t)n); }
void operator delete(void *) noexcept {}
void operator delete[](void *) noexcept {}
void operator delete(void *, size_t) noexcept {}
void operator delete[](void *, size_t) noexcept {}
