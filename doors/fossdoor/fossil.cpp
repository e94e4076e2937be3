// FOSSIL client calls of the sample door.
#include "fossil.h"

// Packs the function number into AH and its argument into AL, always addresses port 0 in DX, and
// hands back AX as every wrapper's result.
static uint16_t call(uint8_t ah, uint8_t al, dosregs *r)
{
    r->ax = (uint16_t)((ah << 8) | al);
    r->dx = 0;                     // port: COM1
    intcall(0x14, r);
    return r->ax;
}

static uint16_t simple(uint8_t ah, uint8_t al)
{
    dosregs r = newregs();
    return call(ah, al, &r);
}

bool fossilinit(uint16_t *info)
{
    dosregs r = newregs();
    uint16_t ax = call(0x04, 0, &r);
    *info = r.bx;
    // Function 04h answers 1954h in AX when a FOSSIL driver is present; BX, stored into info
    // before the check, is printed by the door as revision and highest function.
    return ax == 0x1954;
}

void fossildeinit()
{
    simple(0x05, 0);
}

uint16_t fossilstatus()
{
    return simple(0x03, 0);
}

uint16_t fossilputwait(uint8_t c)
{
    return simple(0x01, c);
}

uint16_t fossilputnowait(uint8_t c)
{
    return simple(0x0B, c);
}

uint16_t fossilgetwait()
{
    return simple(0x02, 0);
}

uint16_t fossilpeek()
{
    return simple(0x0C, 0);
}

uint16_t fossilreadblock(void *buf, uint16_t n)
{
    dosregs r = newregs();
    farptr f = farof(buf);
    r.es = f.seg;
    r.di = f.off;
    r.cx = n;
    return call(0x18, 0, &r);
}

uint16_t fossilwriteblock(const void *buf, uint16_t n)
{
    dosregs r = newregs();
    farptr f = farof(buf);
    r.es = f.seg;
    r.di = f.off;
    r.cx = n;
    return call(0x19, 0, &r);
}

void fossilflush()
{
    simple(0x08, 0);
}

uint16_t fossilinfo(void *buf, uint16_t n)
{
    dosregs r = newregs();
    farptr f = farof(buf);
    r.es = f.seg;
    r.di = f.off;
    r.cx = n;
    return call(0x1B, 0, &r);
}

bool carrierup()
{
    return (fossilstatus() & ST_DCD) != 0;
}

bool sendall(const void *buf, uint16_t n)
{
    const uint8_t *p = (const uint8_t *)buf;
    while (n) {
        uint16_t took = fossilwriteblock(p, n);
        // A count above n is clamped so the pointer never runs past the buffer; zero accepted is
        // treated as a full buffer unless the carrier is down.
        if (took > n)
            took = n;
        if (!took) {
            if (!carrierup())
                return false;
            // the buffer is full: let the driver write it out, then retry
            fossilflush();
            idlerequest(10);
            continue;
        }
        p += took;
        n = (uint16_t)(n - took);
    }
    return true;
}

bool say(const char *text)
{
    return sendall(text, (uint16_t)strlen(text));
}

bool drain(uint32_t maxticks)
{
    uint32_t start = ticks();
    fossilflush();
    // Waits until the transmitter is empty (TSRE), giving up with false after maxticks or when the
    // carrier drops; the callers' 182 ticks is about ten seconds.
    while (!(fossilstatus() & ST_TSRE)) {
        if (tickssince(start) > maxticks || !carrierup())
            return false;
        fossilflush();
        idlerequest(20);
    }
    return true;
}
