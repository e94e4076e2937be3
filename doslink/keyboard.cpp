// Part of the DOS link runtime: the local keyboard.
#include "keyboard.h"
#include "dosmachine.h"

bool keyready()
{
    dosregs r = newregs();
    r.ax = 0x0100;
    intcall(0x16, &r);
    return (r.flags & FLAG_ZERO) == 0;
}

uint16_t keyread()
{
    dosregs r = newregs();
    r.ax = 0x0000;
    intcall(0x16, &r);
    return r.ax;
}
