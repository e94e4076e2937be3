// ZEMBDOOR's INT 14h service: not a serial driver.  It serves only the exec
// request that ZEMBRUN makes; every other call returns unchanged.
#include "doorlink.h"
#include "entries.h"
#include "pipelink.h"
#include "markers.h"

// The program's INT 14h service, called by the shared INT 14h entry with the
// caller's registers in f.
extern "C" void int14service(linkframe *f)
{
    doorint(f);
}

void doorint(linkframe *f)
{
    if ((f->ax >> 8) == 0xFF && (f->ax & 0xFF) == 0x01 && f->bx == requestmarker) {
        uint16_t reply = requestexec(f->es, f->di, f->ds, f->si);
        f->ax = reply & 0xFF;
        f->bx = acknowledgemarker;
    }
    leavedos();
}
