// Part of the DOS link runtime: opening the pipes and reading the flag-file
// names. Runs only at start-up, before the vectors are taken; ZEMBPORT keeps
// this code out of its resident part.
#include "pipelink.h"
#include "linkstate.h"
#include "hooks.h"
#include "keyboard.h"
#include "dosmachine.h"

void openpipe(uint16_t *handle, const char *name, const pipewait *wait)
{
    uint32_t start = ticks();
    for (;;) {
        uint16_t err = doscreate(name, 0, handle);
        if (err)
            ioerror = err;
        if (wait->aborttext && keyready()) {
            if ((keyread() & 0xFF) == 0x1B) {
                conputline(wait->aborttext);
                dosexit(1);
            }
        }
        takestatus();
        if (!err)
            return;
        if ((int32_t)(ticks() - start) > 540) {
            conputline(wait->timeouttext);
            dosexit(3);
        }
        releaseslice(100);
    }
}

void readpstring(uint8_t *s)
{
    // A failed length read leaves the string empty, not stale.
    uint8_t len = 0;
    if (linkread(datapipe, &len, 1) != 1)
        len = 0;
    s[0] = len;
    uint16_t got = 0;
    while (carrier && got < len) {
        uint16_t n = linkread(datapipe, s + 1 + got, len - got);
        carrier = takestatus();
        if (n == 0) {
            // A read that moves nothing without an error means the host
            // has closed its end: keep what arrived and stop waiting.
            carrier = false;
            break;
        }
        got += n;
    }
    if (got < len)
        s[0] = (uint8_t)got;
}
