// SCRNDOOR: a small text-mode door that writes straight into the colour
// text screen (B800h) and reads keys through the BIOS (INT 16h).
//
//   SCRNDOOR [-A] [-X] [-D file] [-Q seconds]
//
// The screen: a title bar, a table of foreground and background colours
// (normal and bright), a marker in the last column of rows 1 to 23, a
// status line on row 25, the last key read (extended keys with their scan
// code and name) and an input area where typed characters appear at the
// cursor; the cursor keys, Home and End move the cursor (INT 10h 02h).
// F2 writes the screen dump; ESC or Q ends the door.
//
//   -D file     name of the dump (default SCRNDUMP.BIN)
//   -A          rewrite the dump after every key
//   -X          draw the screen, write the dump and end at once
//   -Q seconds  end by itself after that long without a key
//
// The dump: the 4000 bytes of video memory at B800:0000 (80 x 25 cells,
// character then attribute), the cursor column and row bytes from the BIOS
// data area, and the number of keys read so far as a 16-bit little-endian
// number: 4004 bytes.  It is written under a temporary name and renamed,
// so a reader never sees half a dump.
#include "dosmachine.h"

enum { COLS = 80, ROWS = 25 };
enum { ATTR_TEXT = 0x07, ATTR_TITLE = 0x1F, ATTR_STATUS = 0x30, ATTR_STATUSKEY = 0x3E,
       ATTR_MARK = 0x0E, ATTR_INPUT = 0x0A, ATTR_LABEL = 0x0B };
enum { INPUTTOP = 18, INPUTBOTTOM = 22 };

static const char *dumpname = "SCRNDUMP.BIN";
static uint16_t keycount;
static int currow = INPUTTOP, curcol = 2;

static void putcell(int row, int col, char c, uint8_t attr)
{
    pokew(VIDEOSEG, (uint16_t)((row * COLS + col) * 2), (uint16_t)((uint8_t)c | attr << 8));
}

static void puttext(int row, int col, const char *s, uint8_t attr)
{
    for (; *s && col < COLS; s++, col++)
        putcell(row, col, *s, attr);
}

static void fillrow(int row, int from, int to, char c, uint8_t attr)
{
    for (int col = from; col <= to; col++)
        putcell(row, col, c, attr);
}

static void setcursor(int row, int col)
{
    dosregs r = newregs();
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = (uint16_t)(row << 8 | col);
    intcall(0x10, &r);
}

static void drawscreen()
{
    for (int row = 0; row < ROWS; row++)
        fillrow(row, 0, COLS - 1, ' ', ATTR_TEXT);

    fillrow(0, 0, COLS - 1, ' ', ATTR_TITLE);
    puttext(0, 2, "SCRNDOOR - a sample screen door", ATTR_TITLE);
    puttext(0, 60, "80 x 25 colour text", 0x1E);

    // every foreground on every background: rows 3 to 10, "Ab" per cell,
    // normal colours in the left half, bright ones in the right half
    puttext(2, 2, "Foreground 0-F on background 0-7:", ATTR_LABEL);
    for (int bg = 0; bg < 8; bg++) {
        char label[4];
        sformat(label, sizeof label, "%d", bg);
        puttext(3 + bg, 2, label, ATTR_TEXT);
        for (int fg = 0; fg < 16; fg++) {
            uint8_t attr = (uint8_t)(bg << 4 | fg);
            int col = 4 + fg * 4;
            putcell(3 + bg, col, ' ', attr);
            putcell(3 + bg, col + 1, 'A', attr);
            putcell(3 + bg, col + 2, 'b', attr);
            putcell(3 + bg, col + 3, ' ', attr);
        }
    }
    // box-drawing and other characters above 7Fh, as a door's screen has them
    puttext(12, 2, "Line drawing:", ATTR_LABEL);
    static const uint8_t boxes[] = {0xC9, 0xCD, 0xCD, 0xBB, ' ', 0xDA, 0xC4, 0xBF, ' ',
                                    0xB0, 0xB1, 0xB2, 0xDB, ' ', 0xFE, 0x10, 0x11, 0x1E, 0x1F};
    for (unsigned i = 0; i < sizeof boxes; i++)
        putcell(12, 16 + (int)i, (char)boxes[i], 0x0F);

    puttext(14, 2, "Last key:", ATTR_LABEL);
    puttext(15, 2, "Keys read:", ATTR_LABEL);
    puttext(17, 2, "Type here; cursor keys, Home and End move the cursor:", ATTR_LABEL);

    // the last column of rows 1 to 23
    for (int row = 1; row < ROWS - 1; row++)
        putcell(row, COLS - 1, (char)('0' + row % 10), ATTR_MARK);

    // the status line on row 25, to its last column
    fillrow(ROWS - 1, 0, COLS - 1, ' ', ATTR_STATUS);
    puttext(ROWS - 1, 1, "F2", ATTR_STATUSKEY);
    puttext(ROWS - 1, 4, "dump screen", ATTR_STATUS);
    puttext(ROWS - 1, 18, "ESC/Q", ATTR_STATUSKEY);
    puttext(ROWS - 1, 24, "quit", ATTR_STATUS);
    puttext(ROWS - 1, 31, "arrows", ATTR_STATUSKEY);
    puttext(ROWS - 1, 38, "move the cursor", ATTR_STATUS);
    putcell(ROWS - 1, COLS - 1, '#', 0x4F);
}

static const char *keyname(uint8_t scan)
{
    switch (scan) {
    case 0x48: return "Up";
    case 0x50: return "Down";
    case 0x4B: return "Left";
    case 0x4D: return "Right";
    case 0x47: return "Home";
    case 0x4F: return "End";
    case 0x49: return "PgUp";
    case 0x51: return "PgDn";
    case 0x52: return "Ins";
    case 0x53: return "Del";
    case 0x3B: return "F1";
    case 0x3C: return "F2";
    case 0x3D: return "F3";
    case 0x3E: return "F4";
    case 0x3F: return "F5";
    case 0x40: return "F6";
    case 0x41: return "F7";
    case 0x42: return "F8";
    case 0x43: return "F9";
    case 0x44: return "F10";
    case 0x85: return "F11";
    case 0x86: return "F12";
    }
    return "extended";
}

static void showkey(uint16_t key, bool extended)
{
    char text[64];
    uint8_t ch = (uint8_t)key, scan = (uint8_t)(key >> 8);
    if (extended)
        sformat(text, sizeof text, "scan %02XH, extended: %s", scan, keyname(scan));
    else if (ch >= 32 && ch != 127)
        sformat(text, sizeof text, "scan %02XH, character %02XH '%c'", scan, ch, ch);
    else
        sformat(text, sizeof text, "scan %02XH, character %02XH", scan, ch);
    fillrow(14, 12, COLS - 2, ' ', ATTR_TEXT);
    puttext(14, 12, text, 0x0F);
    sformat(text, sizeof text, "%u", (uint32_t)keycount);
    fillrow(15, 13, 30, ' ', ATTR_TEXT);
    puttext(15, 13, text, 0x0F);
}

static uint8_t dumpbuf[800];

static void writedump()
{
    static const char tmpname[] = "SCRNDUMP.TMP";
    uint16_t h, n;
    if (doscreate(tmpname, 0, &h))
        return;
    for (uint16_t off = 0; off < COLS * ROWS * 2; off = (uint16_t)(off + sizeof dumpbuf)) {
        fartonear(dumpbuf, VIDEOSEG, off, sizeof dumpbuf);
        doswrite(h, dumpbuf, sizeof dumpbuf, &n);
    }
    uint8_t tail[4];
    tail[0] = peekb(BIOSSEG, BDA_CURSOR);
    tail[1] = peekb(BIOSSEG, BDA_CURSOR + 1);
    tail[2] = (uint8_t)keycount;
    tail[3] = (uint8_t)(keycount >> 8);
    doswrite(h, tail, sizeof tail, &n);
    dosclose(h);
    dosdelete(dumpname);
    dosrename(tmpname, dumpname);
}

// A key from INT 16h (enhanced services, so F11 and F12 come too); grey
// keys give E0h as the character: they count as extended keys.
static bool keywaiting()
{
    dosregs r = newregs();
    r.ax = 0x1100;
    intcall(0x16, &r);
    return !(r.flags & FLAG_ZERO);
}

static uint16_t readkey()
{
    dosregs r = newregs();
    r.ax = 0x1000;
    intcall(0x16, &r);
    return r.ax;
}

static void movecursor(uint8_t scan)
{
    switch (scan) {
    case 0x48: if (currow > 1) currow--; break;
    case 0x50: if (currow < ROWS - 2) currow++; break;
    case 0x4B: if (curcol > 0) curcol--; break;
    case 0x4D: if (curcol < COLS - 1) curcol++; break;
    case 0x47: curcol = 0; break;
    case 0x4F: curcol = COLS - 1; break;
    }
}

static void typechar(uint8_t ch)
{
    if (ch == '\r') {
        currow = currow < INPUTBOTTOM ? currow + 1 : INPUTTOP;
        curcol = 2;
        return;
    }
    if (ch == 8) {
        if (curcol > 0)
            curcol--;
        putcell(currow, curcol, ' ', ATTR_TEXT);
        return;
    }
    if (ch < 32)
        return;
    putcell(currow, curcol, (char)ch, ATTR_INPUT);
    if (curcol < COLS - 2) {
        curcol++;
    } else {
        curcol = 2;
        currow = currow < INPUTBOTTOM ? currow + 1 : INPUTTOP;
    }
}

int dosmain()
{
    const char *argv[8];
    int argc = getargs(argv, 8);
    bool dumpeverykey = false, dumpandexit = false;
    uint32_t quitticks = 0;
    for (int i = 0; i < argc; i++) {
        if (strieq(argv[i], "-A")) {
            dumpeverykey = true;
        } else if (strieq(argv[i], "-X")) {
            dumpandexit = true;
        } else if (strieq(argv[i], "-D") && i + 1 < argc) {
            dumpname = argv[++i];
        } else if (strieq(argv[i], "-Q") && i + 1 < argc) {
            uint32_t s = 0;
            for (const char *p = argv[++i]; *p >= '0' && *p <= '9'; p++)
                s = s * 10 + (uint32_t)(*p - '0');
            quitticks = s * 182 / 10;
        } else {
            conputline("usage: SCRNDOOR [-A] [-X] [-D file] [-Q seconds]");
            return 1;
        }
    }

    dosregs r = newregs();
    r.ax = 0x0003;                 // 80 x 25 colour text, page 0
    intcall(0x10, &r);
    drawscreen();
    setcursor(currow, curcol);
    if (dumpandexit || dumpeverykey)
        writedump();
    if (dumpandexit)
        return 0;

    uint32_t lastkey = ticks();
    for (;;) {
        if (!keywaiting()) {
            if (quitticks && tickssince(lastkey) > quitticks)
                break;
            idlerequest(30);
            continue;
        }
        uint16_t key = readkey();
        lastkey = ticks();
        keycount++;
        uint8_t ch = (uint8_t)key, scan = (uint8_t)(key >> 8);
        bool extended = (ch == 0 || ch == 0xE0) && scan != 0;
        showkey(key, extended);
        if (!extended && (ch == 27 || ch == 'q' || ch == 'Q'))
            break;
        if (extended)
            movecursor(scan);
        else
            typechar(ch);
        setcursor(currow, curcol);
        if ((extended && scan == 0x3C) || dumpeverykey)
            writedump();
    }
    return 0;
}
