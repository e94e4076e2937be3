// Part of ZEMBPORT: the FOSSIL function set on INT 14h.
#include "fossil.h"
#include "linkstate.h"
#include "linkio.h"
#include "pipelink.h"
#include "sdaswap.h"
#include "keyboard.h"
#include "markers.h"
#include "pacing.h"
#include "dosmachine.h"

uint16_t inactivitycount = 180;
uint16_t losscount = 540;
uint16_t heldkey = 0xFFFF;
uint8_t driverinfo[19];

static const char identification[] = "ZEMBPORT FOSSIL on the node's data pipe, v0.5";

// Bit 0008h is always set; the others come from carrier, buffered input, room in txbuf and an
// empty txbuf. For example, with carrier and both buffers empty the word is
// 4000h|2000h|0080h|0008h = 6088h.
uint16_t fossilstatus()
{
    uint16_t s = 0x0008;
    if (carrier)
        s |= 0x0080;
    if (rxcount > 0)
        s |= 0x0100;
    if (txcount < linkbufsize)
        s |= 0x2000;
    if (txcount == 0)
        s |= 0x4000;
    return s;
}

static void putword(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// The free-space fields are computed from the current counts, so the record is rebuilt on each
// call of function 1Bh; offsets 4 and 6 hold the far pointer to the identification text.
static void filldriverinfo()
{
    farptr id = farof(identification);
    putword(driverinfo + 0, sizeof driverinfo);
    driverinfo[2] = 5;  // FOSSIL revision
    driverinfo[3] = 0;  // driver revision
    putword(driverinfo + 4, id.off);
    putword(driverinfo + 6, id.seg);
    putword(driverinfo + 8, linkbufsize);
    putword(driverinfo + 10, (uint16_t)(linkbufsize - rxcount));
    putword(driverinfo + 12, linkbufsize);
    putword(driverinfo + 14, (uint16_t)(linkbufsize - txcount));
    driverinfo[16] = 80;
    driverinfo[17] = 25;
    driverinfo[18] = 0;
}

// A key from the BIOS as a FOSSIL key code: the character with AH = 0, or
// for an extended key AL = 0 and the scan code in AH.
static uint16_t keycode(uint16_t bioskey)
{
    // BIOS 1E61h ('a') gives 0061h; F1 (3B00h) gives 3B00h.
    uint8_t ch = (uint8_t)bioskey;
    if (ch == 0 || ch == 0xE0)
        return bioskey & 0xFF00;
    return ch;
}

static void videocall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, linkframe *f)
{
    dosregs r = newregs();
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    intcall(0x10, &r);
    // Only the cursor read (AH = 03h) hands a result back to the caller, in DX.
    if ((ax >> 8) == 0x03)
        f->dx = r.dx;
}

static void countchars(uint16_t n)
{
    // The sum is done unsigned so a large block count wraps instead of overflowing the signed
    // counter.
    windowchars = (int16_t)((uint16_t)windowchars + n);
}

static void privatefunction(linkframe *f)
{
    // An exec request needs requestmarker in BX and AL = 01h; any other AL leaves the frame
    // unchanged. The reply goes to AX and BX becomes acknowledgemarker, and the inactivity count
    // restarts from the end of the request.
    if (f->bx == requestmarker) {
        if ((uint8_t)f->ax != 0x01)
            return;
        uint16_t reply = requestexec(f->es, f->di, f->ds, f->si);
        inactivitycount = 180;
        f->ax = reply;
        f->bx = acknowledgemarker;
    } else if (f->bx == inactivitymarker) {
        sendinactive();
    }
}

void fossilint(linkframe *f)
{
    // Every call restarts the inactivity count, and input is polled first so the status and peek
    // functions see newly arrived bytes.
    inactivitycount = 180;
    pollrx();
    // AL is kept before the switch because several cases overwrite f->ax.
    uint8_t al = (uint8_t)f->ax;
    switch (f->ax >> 8) {
    case 0x00:
    case 0x03:
        f->ax = fossilstatus();
        break;
    case 0x01:
        countchars(1);
        txchar(al);
        f->ax = fossilstatus();
        break;
    case 0x02:
        f->ax = rxchar();
        break;
    case 0x04:
        f->ax = 0x1954;
        f->bx = 0x051B;
        break;
    case 0x07:
        f->ax = 0x1208;
        f->dx = 55;
        break;
    case 0x08:
        if (txcount > 0)
            flushtx();
        break;
    case 0x09:
        txcount = 0;
        break;
    case 0x0A:
        rxcount = 0;
        break;
    case 0x0B:
        countchars(1);
        txchar(al);
        // 0Bh reports 1 even when a full buffer drops the byte.
        f->ax = 1;
        break;
    case 0x0C:
        // The peek leaves the byte in rxbuf: rxbuf[0] is the next byte to be read and rxcount
        // stays unchanged.
        f->ax = pollrx() ? rxbuf[0] : 0xFFFF;
        break;
    case 0x0D:
        // A key read here is held in heldkey until function 0Eh takes it, so repeated peeks return
        // the same key.
        if (heldkey == 0xFFFF && keyready())
            heldkey = keycode(keyread());
        f->ax = heldkey;
        break;
    case 0x0E:
        if (heldkey != 0xFFFF) {
            f->ax = heldkey;
            heldkey = 0xFFFF;
        } else {
            f->ax = keycode(keyread());
        }
        break;
    case 0x10:
        f->ax = 0;
        break;
    case 0x11:
        videocall(0x0200, 0, 0, f->dx, f);
        break;
    case 0x12:
        videocall(0x0300, 0, 0, 0, f);
        break;
    case 0x13:
        // A DOS call from interrupt context: only with DOS's state swapped.
        if (enterdos())
            conputc((char)al);
        break;
    case 0x15:
        videocall((uint16_t)(0x0A00 | al), 0, 1, 0, f);
        break;
    case 0x16:
        f->ax = 0xFFFF;
        break;
    case 0x18:
        f->ax = rxblock(f->es, f->di, f->cx);
        break;
    case 0x19:
        countchars(f->cx);
        f->ax = txblock(f->es, f->di, f->cx);
        break;
    case 0x1B: {
        filldriverinfo();
        // The copy is bounded by both CX and the record: CX = 10 copies ten bytes, and CX = 100
        // copies 19.
        uint16_t n = f->cx < sizeof driverinfo ? f->cx : sizeof driverinfo;
        neartofar(f->es, f->di, driverinfo, n);
        f->ax = n;
        break;
    }
    case 0xFF:
        privatefunction(f);
        break;
    default:
        // 05h, 06h, 0Fh, 14h, 17h, 1Ah and 1Ch-FEh: nothing to do.
        break;
    }
    // After each function come the -DYNAMIC retune, the timed flush and the timeslice release, and
    // leavedos comes last so a swap taken during the call always ends before the return.
    if (dynamicmode)
        adjustdynamic();
    timedflush();
    releasepolicy();
    leavedos();
}

// The C entry the INT 14h assembly entry calls with the register frame.
extern "C" void int14service(linkframe *f)
{
    fossilint(f);
}

extern "C" void tickwatch()
{
    // The loss count falls only while there is no carrier and is not restored here when carrier
    // returns; at zero, interrupts are enabled and INT 19h is raised.
    if (!carrier) {
        losscount--;
        if (losscount == 0) {
            enableints();
            dosregs r = newregs();
            intcall(0x19, &r);
        }
    }
    // The report is an INT 14h call with AX = FF00h and BX = inactivitymarker, so it passes
    // through fossilint and privatefunction to sendinactive, and that call restarts the count as
    // well.
    inactivitycount--;
    if (inactivitycount == 0) {
        inactivitycount = 180;
        dosregs r = newregs();
        r.ax = 0xFF00;
        r.bx = inactivitymarker;
        intcall(0x14, &r);
    }
}
