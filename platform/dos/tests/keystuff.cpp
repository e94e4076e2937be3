// KEYSTUFF: puts keystrokes into the BIOS keyboard buffer, as the keyboard
// interrupt would, so that the next program reads them through INT 16h.
//   KEYSTUFF word...    each word a key in hex: scan code << 8 | character
// Exit code: the number of keys that did not fit.
#include "dosmachine.h"

static uint16_t hexword(const char *s)
{
    uint16_t v = 0;
    for (; *s; s++) {
        char c = upcase(*s);
        if (c >= '0' && c <= '9')
            v = (uint16_t)(v * 16 + (c - '0'));
        else if (c >= 'A' && c <= 'F')
            v = (uint16_t)(v * 16 + (c - 'A' + 10));
    }
    return v;
}

static bool stuff(uint16_t key)
{
    disableints();
    uint16_t start = peekw(BIOSSEG, BDA_KBSTART), end = peekw(BIOSSEG, BDA_KBEND);
    uint16_t tail = peekw(BIOSSEG, BDA_KBTAIL);
    uint16_t next = (uint16_t)(tail + 2);
    if (next >= end)
        next = start;
    bool fits = next != peekw(BIOSSEG, BDA_KBHEAD);
    if (fits) {
        pokew(BIOSSEG, tail, key);
        pokew(BIOSSEG, BDA_KBTAIL, next);
    }
    enableints();
    return fits;
}

int dosmain()
{
    const char *argv[32];
    int argc = getargs(argv, 32);
    int lost = 0;
    for (int i = 0; i < argc; i++)
        if (!stuff(hexword(argv[i])))
            lost++;
    return lost;
}
