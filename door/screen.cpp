// Screen scraper and ANSI encoder.
//
// Every pass compares the colour text screen (B800:0000, page 0, 80 columns)
// with `shadow`, the screen as it was last sent, and sends the changed cells
// as ANSI text: cursor moves, SGR colour sequences and the characters.  The
// encoder keeps track of where the caller's cursor stands and which colours
// the caller's terminal uses, so that only what differs is sent.
#include "screen.h"
#include "tick.h"
#include "doorlink.h"
#include "dosmachine.h"

uint16_t *shadow;
uint16_t shadowrows;
uint8_t lastattr = 0x07;
int16_t lastcol = 0;
int16_t lastrow = -1;
bool lastwrapped = false;
countedtext rowtext;

static const char fgcodes[8][4] = {"30;", "34;", "32;", "36;", "31;", "35;", "33;", "37;"};
static const char bgcodes[8][4] = {"40;", "44;", "42;", "46;", "41;", "45;", "43;", "47;"};

enum { piecesize = 236 };

// Screen characters below 20h and 7Fh are glyphs on the PC screen, but a
// terminal acts on them (ESC starts a sequence, CR and LF move the cursor,
// most others are swallowed without moving it), which would garble the
// caller's screen from that cell on.  They go out as a printable character
// of a similar shape; NUL shows as a blank on the PC and is sent as one.
static const char controlglyphs[33] = " oo****.#o#mfdd*><|!PS_|^v><L-^v";

static char screenchar(uint16_t cell)
{
    uint8_t c = (uint8_t)cell;
    if (c < 0x20)
        return controlglyphs[c];
    if (c == 0x7F)
        return '^';
    return (char)c;
}

static void append(countedtext *t, char c)
{
    if (t->len < 255)
        t->text[t->len++] = c;
}

static void appendstr(countedtext *t, const char *s)
{
    while (*s)
        append(t, *s++);
}

static void appendnum(countedtext *t, unsigned n)
{
    char digits[6];
    int k = 0;
    do {
        digits[k++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (k)
        append(t, digits[--k]);
}

// Hands the collected text to the link; the link writes it at once.
static void sendtext(countedtext *t)
{
    farptr p = farof(t->text);
    txblock(p.seg, p.off, t->len);
    t->len = 0;
}

bool allocshadow(uint16_t rows)
{
    shadow = (uint16_t *)heapalloc((uint16_t)(rows * screencols * 2));
    shadowrows = shadow ? rows : 0;
    return shadow != nullptr;
}

void clearshadow()
{
    for (unsigned i = 0; i < (unsigned)shadowrows * screencols; i++)
        shadow[i] = 0x0720;
}

void cursorseq(int16_t col, int16_t row, countedtext *text)
{
    if (row >= (int16_t)scanrows)
        row = (int16_t)scanrows;
    // After a character in the last column the caller's terminal may still
    // stand in that column with the wrap pending (VT100 style), or may have
    // wrapped already (ANSI.SYS style).  Only an absolute position means the
    // same on both, so one is sent whatever the distance.
    if (!lastwrapped) {
        if (col == lastcol && row == lastrow)
            return;
    }
    append(text, 0x1B);
    append(text, '[');
    if (row == lastrow && !lastwrapped) {
        int d = col - lastcol;
        appendnum(text, (unsigned)(d < 0 ? -d : d));
        append(text, d > 0 ? 'C' : 'D');
    } else {
        appendnum(text, (unsigned)(row + 1));
        append(text, ';');
        appendnum(text, (unsigned)(col + 1));
        append(text, 'H');
    }
    lastcol = col;
    lastrow = row;
    lastwrapped = false;
}

void attrseq(uint8_t a, countedtext *text)
{
    if (((a ^ lastattr) & 0x7F) == 0)
        return;
    uint8_t fg = a & 7, bg = (a >> 4) & 7, bold = (a >> 3) & 1;
    uint8_t lfg = lastattr & 7, lbg = (lastattr >> 4) & 7, lbold = (lastattr >> 3) & 1;
    append(text, 0x1B);
    append(text, '[');
    if (lbold && !bold)
        appendstr(text, "0;");
    if (fg != lfg || bg != lbg || bold != lbold) {
        if (fg == 7 && bg == 0) {
            appendstr(text, "0;");
        } else {
            if (fg != lfg || bold != lbold)
                appendstr(text, fgcodes[fg]);
            if (bg != lbg || bold != lbold)
                appendstr(text, bgcodes[bg]);
        }
    }
    if (bold)
        appendstr(text, "1;");
    text->text[text->len - 1] = 'm';
    lastattr = a;
}

void scanrow(int16_t a)
{
    // One snapshot of the row: the door is stopped while the pass runs.
    uint16_t cells[screencols];
    fartonear(cells, VIDEOSEG, (uint16_t)(a * screencols * 2), sizeof cells);
    uint16_t *old = &shadow[a * screencols];
    int16_t lastj = a == maxrows - 1 ? screencols - 2 : screencols - 1;
    int16_t gap = 0;
    bool started = false;

    rowtext.len = 0;
    for (int16_t j = 0; j <= lastj; j++) {
        uint16_t cell = cells[j];
        if (cell == old[j]) {
            if (started && (cells[j - 1] >> 8) != (cell >> 8))
                gap++;
        } else {
            if (!started) {
                cursorseq(j, a, &rowtext);
            } else if (lastcol != j) {
                if (j - lastcol > 5 || gap > 0) {
                    cursorseq(j, a, &rowtext);
                } else {
                    while (lastcol < j)
                        append(&rowtext, screenchar(cells[lastcol++]));
                }
            }
            if ((uint8_t)(cell >> 8) != lastattr)
                attrseq((uint8_t)(cell >> 8), &rowtext);
            append(&rowtext, screenchar(cell));
            old[j] = cell;
            gap = 0;
            started = true;
            if (++lastcol > screencols - 1) {
                lastcol -= screencols;
                if (++lastrow > maxrows)
                    lastrow = maxrows;
                lastwrapped = true;
            }
        }
        if (rowtext.len >= piecesize) {
            sendtext(&rowtext);
            screensent = true;
        }
    }
    if (rowtext.len) {
        sendtext(&rowtext);
        screensent = true;
    }
}

static uint8_t cursorrow()
{
    return peekb(BIOSSEG, BDA_CURSOR + 1);
}

void scanscreen()
{
    uint16_t t = tickcount;
    uint8_t r = cursorrow();
    bool tested = false;

    if (r < scanrows)
        scanrow(r);
    for (uint16_t i = 0;; i++) {
        if (i >= scanrows)
            break;
        if (tickcount != t)
            break;
        if (i >= 4) {
            tested = true;
            if (receivetest())
                break;
        }
        if (i != cursorrow())
            scanrow((int16_t)i);
    }
    // A pass that stopped before the fifth row (few rows scanned, or a tick
    // came early) has not looked for input yet: look once, so keys typed by
    // the caller arrive whatever the screen does.
    if (!tested)
        receivetest();

    rowtext.len = 0;
    cursorseq(peekb(BIOSSEG, BDA_CURSOR), cursorrow(), &rowtext);
    sendtext(&rowtext);
}
