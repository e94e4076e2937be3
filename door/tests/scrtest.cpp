// SCRTEST: a test door for ZEMBDOOR's end-to-end tests.  It writes straight
// into video memory and reads the BIOS keyboard, like the doors ZEMBDOOR is
// made for, and leaves files that the tests compare against what the caller
// received.
//
//   SCRTEST SCREEN   paints screen 0 and dumps it to SCR0.BIN; every key
//                    but q paints the next screen (a few changes) and dumps
//                    it to SCR1.BIN, SCR2.BIN, ...; q ends.
//                    A dump is the 4000 bytes of rows 0-24 of video memory,
//                    then the cursor column and row.
//   SCREENF          as SCREEN, but screen 0 leaves blank cells (0720h)
//                    in the middle, so that only changed cells are sent
//   SCRTEST KEYS n   reads n keys through INT 16h and writes each (scan
//                    code << 8 | character, 2 bytes) to KEYS.BIN.
//   SCRTEST KEYSIDLE n   as KEYS, but waits for each key with the DOS
//                    session's idle request instead of inside INT 16h.
//   SCRTEST SLOW     waits for a key to be waiting, leaves the keyboard
//                    alone for about two seconds, then reads every waiting
//                    key into KEYS.BIN.
#include "dosmachine.h"

static uint16_t dump[2001];
static char name[16];

static void setcursor(uint8_t col, uint8_t row)
{
    dosregs r = newregs();
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = (uint16_t)(row << 8 | col);
    intcall(0x10, &r);
}

static bool keywaiting()
{
    dosregs r = newregs();
    r.ax = 0x0100;
    intcall(0x16, &r);
    return !(r.flags & FLAG_ZERO);
}

static uint16_t readkey()
{
    dosregs r = newregs();
    r.ax = 0x0000;
    intcall(0x16, &r);
    return r.ax;
}

static void cell(int row, int col, uint16_t v)
{
    pokew(VIDEOSEG, (uint16_t)(row * 160 + col * 2), v);
}

// Written under a temporary name and renamed, so that a test never reads a
// half-written file.
static void writefile(const char *final, const void *data, uint16_t n)
{
    uint16_t h, put;
    dosdelete("SCRTEMP.BIN");
    if (doscreate("SCRTEMP.BIN", 0, &h))
        return;
    doswrite(h, data, n, &put);
    dosclose(h);
    dosdelete(final);
    dosrename("SCRTEMP.BIN", final);
}

static void dumpscreen(int k)
{
    fartonear(dump, VIDEOSEG, 0, 4000);
    dump[2000] = peekw(BIOSSEG, BDA_CURSOR);
    sformat(name, sizeof name, "SCR%d.BIN", k);
    writefile(name, dump, sizeof dump);
}

static const uint8_t attrs[] = {0x1E, 0x07, 0x0F, 0x4F, 0x70, 0x2A, 0x8C, 0x5D,
                                0x61, 0x03, 0x0C, 0x17, 0x3B, 0xF4, 0x09, 0x46};

static void statusline(int k)
{
    char text[81];
    sformat(text, sizeof text, " SCRTEST screen %d   status line, all 80 columns%33s", k, "|");
    for (int c = 0; c < 80; c++)
        cell(24, c, (uint16_t)(0x7000 | (uint8_t)text[c]));
}

static void paintfirst(bool full)
{
    for (int r = 0; r < 24; r++)
        for (int c = 0; c < 80; c++) {
            uint8_t a = attrs[(c / 7 + r) % sizeof attrs];
            uint8_t ch = (uint8_t)('A' + (r + c) % 26);
            if ((c + r) % 11 == 0)
                ch = (uint8_t)(0xB0 + (r + c) % 0x2C);  // CP437 line drawing
            if (!full && r >= 6 && r < 18 && c >= 10 && c < 70)
                cell(r, c, 0x0720);
            else
                cell(r, c, (uint16_t)(a << 8 | ch));
        }
    statusline(0);
    setcursor(5, 3);
}

// Screen k: a few scattered changes of the kinds that matter.
static void paintnext(int k)
{
    cell(2, 10 + k, (uint16_t)(0x1F00 | ('0' + k)));   // one cell
    cell(2, 14 + k, (uint16_t)(0x1F00 | ('a' + k)));   // a short gap away
    for (int c = 30; c < 40; c++)                       // a run in new colours
        cell(4 + k, c, (uint16_t)((attrs[(c + k) % 16] << 8) | ('k' + c % 10)));
    cell(7 + k, 79, (uint16_t)(0x4E00 | '#'));          // last column
    cell(8 + k, 0, (uint16_t)(0x2F00 | '<'));           // and the next row's first
    cell(12 + k, 79, (uint16_t)(0x4E00 | '%'));         // last column, then the
    cell(13 + k, 6, (uint16_t)(0x2F00 | '>'));          // next row further on
    cell(9 + k, 5, 0x0720);                             // back to a plain blank
    uint16_t v = peekw(VIDEOSEG, (uint16_t)((10 + k) * 160 + 20));
    cell(10 + k, 20, (uint16_t)(v ^ 0x8000));          // the blink bit alone
    statusline(k);
    setcursor((uint8_t)(70 - 7 * k), (uint8_t)(20 - k));
}

static void screens(bool full)
{
    paintfirst(full);
    dumpscreen(0);
    for (int k = 1; k < 10; k++) {
        if ((readkey() & 0xFF) == 'q')
            return;
        paintnext(k);
        dumpscreen(k);
    }
    while ((readkey() & 0xFF) != 'q')
        ;
}

static uint16_t keys[64];

static void readkeys(int n, bool idle)
{
    if (n > 64)
        n = 64;
    for (int k = 0; k < n; k++) {
        while (idle && !keywaiting())
            idlerequest(20);
        keys[k] = readkey();
    }
    writefile("KEYS.BIN", keys, (uint16_t)(2 * n));
}

static void slowkeys()
{
    while (!keywaiting())
        idlerequest(20);
    uint32_t t0 = ticks();
    while (tickssince(t0) < 36)
        idlerequest(50);
    int n = 0;
    while (n < 64 && keywaiting())
        keys[n++] = readkey();
    writefile("KEYS.BIN", keys, (uint16_t)(2 * n));
}

int dosmain()
{
    const char *argv[4];
    int argc = getargs(argv, 4);
    if (argc >= 1 && strieq(argv[0], "SCREEN"))
        screens(true);
    else if (argc >= 1 && strieq(argv[0], "SCREENF"))
        screens(false);
    else if (argc >= 2 && (strieq(argv[0], "KEYS") || strieq(argv[0], "KEYSIDLE"))) {
        int n = 0;
        for (const char *s = argv[1]; *s >= '0' && *s <= '9'; s++)
            n = n * 10 + (*s - '0');
        readkeys(n, strieq(argv[0], "KEYSIDLE"));
    } else if (argc >= 1 && strieq(argv[0], "SLOW"))
        slowkeys();
    else {
        conputline("SCRTEST SCREEN | SCREENF | KEYS n | KEYSIDLE n | SLOW");
        return 1;
    }
    return 0;
}
