// The pass run by the timer entry on every second free tick.
#include "tick.h"
#include "screen.h"
#include "doorlink.h"
#include "dosmachine.h"

extern "C" {
volatile uint16_t tickcount;
}
int16_t passcount = 2;
uint16_t screenrows = 24;
uint16_t scanrows;
int16_t idlecount;
bool gotkeys;
bool screensent;

extern "C" void doortick()
{
    if (!carrier) {
        // The link is gone: restart the DOS machine, which ends the door.
        dosregs r = newregs();
        intcall(0x19, &r);
        return;
    }
    if (--passcount > 0)
        return;

    uint16_t rows = peekw(BIOSSEG, BDA_PAGESIZE) / 160;
    scanrows = screenrows < rows ? screenrows : rows;
    gotkeys = false;
    screensent = false;
    passcount = 2;

    scanscreen();
    // A link lost during the pass leaves bytes in rxbuf that rxchar no
    // longer gives out; the next pass ends the machine anyway.
    while (rxcount > 0 && carrier) {
        stuffkey(rxchar());
        gotkeys = true;
    }
    leavedos();

    if (gotkeys || screensent) {
        idlecount = 0;
        return;
    }
    if (idlecount < 15)
        idlecount++;
    if (idlecount >= 11)
        releaseslice(150);
    else if (idlecount >= 6)
        releaseslice(100);
    else if (idlecount >= 3)
        releaseslice(50);
}
