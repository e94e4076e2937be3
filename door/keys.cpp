// Keyboard injection: bytes from the caller become keystrokes in the BIOS
// keyboard buffer, where the door's ordinary keyboard reads find them.
#include "tick.h"
#include "dosmachine.h"

bool extkey = false;

uint16_t nextkbtail()
{
    uint16_t t = peekw(BIOSSEG, BDA_KBTAIL) + 2;
    if (t >= peekw(BIOSSEG, BDA_KBEND))
        t = peekw(BIOSSEG, BDA_KBSTART);
    return t;
}

bool stuffkey(uint8_t c)
{
    if (c == 0) {
        extkey = true;  // the next byte is a scan code
        return true;
    }
    uint16_t next = nextkbtail();
    if (next == peekw(BIOSSEG, BDA_KBHEAD)) {
        extkey = false;  // buffer full: the byte and a pending prefix are lost
        return false;
    }
    uint16_t slot = extkey ? (uint16_t)(c << 8) : (uint16_t)(0x1400 + c);
    // The BIOS keyboard interrupt works on the same buffer.
    disableints();
    pokew(BIOSSEG, peekw(BIOSSEG, BDA_KBTAIL), slot);
    pokew(BIOSSEG, BDA_KBTAIL, nextkbtail());
    enableints();
    extkey = false;
    return true;
}
