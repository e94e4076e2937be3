// Part of the DOS link runtime: taking and giving back the vectors.
#include "hooks.h"
#include "sdaswap.h"
#include "entries.h"

farptr oldint14;

static farptr ours(uint16_t off)
{
    farptr p;
    p.off = off;
    p.seg = ownseg();
    return p;
}

void hookvectors(uint16_t int14entryoff, uint16_t int08entryoff)
{
    setupsda();
    oldint14 = getvect(0x14);
    setvect(0x14, ours(int14entryoff));
    oldint13 = getvect(0x13);
    setvect(0x13, ours(entryoffset(int13hook)));
    oldint25 = getvect(0x25);
    setvect(0x25, ours(entryoffset(int25hook)));
    oldint26 = getvect(0x26);
    setvect(0x26, ours(entryoffset(int26hook)));
    oldint2a = getvect(0x2A);
    setvect(0x2A, ours(entryoffset(int2ahook)));
    // The handler runs 512 bytes below the point where the main program
    // will wait inside its exec call.
    handlerss = stackseg();
    handleresp = (uint16_t)(stackptr() - 512);
    // Keep the paragraphs up to the heap top (above the swap buffers and
    // the stack); the rest of the block is where the child is loaded.
    dosresize(pspseg(), (uint16_t)(((uint32_t)heaptop() + 15) >> 4));
    oldint08 = getvect(0x08);
    disableints();
    setvect(0x08, ours(int08entryoff));
    enableints();
}

void unhookvectors()
{
    disableints();
    setvect(0x08, oldint08);
    enableints();
    setvect(0x14, oldint14);
    setvect(0x13, oldint13);
    setvect(0x25, oldint25);
    setvect(0x26, oldint26);
    setvect(0x2A, oldint2a);
}

void critsection(uint8_t ah, uint8_t al)
{
    if (ah == 0x80 && al < 16)
        critbits |= (uint16_t)(1u << al);
    else if (ah == 0x81 && al < 16)
        critbits &= (uint16_t)~(1u << al);
    else if (ah == 0x82)
        critbits = 0;
    netcritical = critbits != 0 ? 0xFF : 0;
}

extern "C" void int2aservice(linkframe *f)
{
    critsection((uint8_t)(f->ax >> 8), (uint8_t)f->ax);
}

void releaseslice(uint16_t ms)
{
    idlerequest(ms);
}
