// RTCHECK: exercises the real runtime inside a DOS machine and prints one
// line per check ("ok ..." or "FAIL ..."), then "RTCHECK PASSED" or
// "RTCHECK FAILED".  Exit code 0 when everything passed, else 1.
//
// RTCHECK [words...]      the words are echoed back as parsed arguments
#include "dosmachine.h"
#include "intframe.h"

extern "C" {
extern uint16_t rtcheckhandlerss;
extern uint32_t rtcheckhandleresp;
void rtcheckentry();
void rtcheckhandler(intframe *f);
}

static int failures;
static int constructed;

// A global constructor proves that start-up walks .init_array.
struct marker {
    marker() { constructed = 1954; }
};
static marker themarker;

static void check(bool ok, const char *what)
{
    conprintf("%s %s\r\n", ok ? "ok" : "FAIL", what);
    if (!ok)
        failures++;
}

static char text[64];

static void checkformat()
{
    fmtdec(text, -12345);
    check(memcmp(text, "-12345", 7) == 0, "fmtdec");
    fmtudec(text, 4000000000u);
    check(memcmp(text, "4000000000", 11) == 0, "fmtudec");
    fmthex(text, 0x1954, 8);
    check(memcmp(text, "00001954", 9) == 0, "fmthex");
    sformat(text, sizeof text, "[%5d|%-4s|%04x|%c|%lu]", -42, "ab", 0xBEEFu, 'z', (uint32_t)70000);
    check(memcmp(text, "[  -42|ab  |beef|z|70000]", 26) == 0, "sformat");
}

static void checkfar()
{
    // the tick count moves (a 2-tick wait ends), read as two words
    uint32_t t0 = ticks();
    while (tickssince(t0) < 2)
        ;
    check(tickssince(t0) >= 2, "ticks");
    // video memory: write a cell, read it back
    uint16_t old = peekw(VIDEOSEG, 2 * 79);
    pokew(VIDEOSEG, 2 * 79, 0x4F21);
    check(peekw(VIDEOSEG, 2 * 79) == 0x4F21 && peekb(VIDEOSEG, 2 * 79 + 1) == 0x4F, "video memory");
    pokew(VIDEOSEG, 2 * 79, old);
    // our own data through a far address
    uint32_t cell = 0x12345678;
    farptr f = farof(&cell);
    check(f.seg == ownseg() && peekd(f.seg, f.off) == 0x12345678, "farof/peekd");
    poked(f.seg, f.off, 0xCAFEF00D);
    check(cell == 0xCAFEF00D, "poked");
    char src[8] = "abcdefg", dst[8] = {0};
    farcopy(ownseg(), (uint16_t)(uintptr_t)dst, ownseg(), (uint16_t)(uintptr_t)src, 8);
    check(memcmp(dst, "abcdefg", 8) == 0, "farcopy");
    // the vector table holds INT 21h's handler; DOS agrees (AH=35h)
    farptr v = getvect(0x21);
    dosregs r = newregs();
    r.ax = 0x3521;
    intcall(0x21, &r);
    check(v.seg == r.es && v.off == r.bx, "getvect matches INT 21h AH=35h");
    check(peekw(BIOSSEG, BDA_PAGESIZE) != 0, "BIOS page size");
}

static void checkdos()
{
    dosregs r = newregs();
    r.ax = 0x3000;
    intcall(0x21, &r);
    check((r.ax & 0xFF) >= 3, "DOS version 3 or later");
    char value[80];
    check(envlookup("COMSPEC", value, sizeof value) && value[0], "COMSPEC");
    check(!envlookup("NO_SUCH_VARIABLE_HERE", value, sizeof value), "missing variable");

    uint16_t h, n;
    check(doscreate("RTCHECK.TMP", 0, &h) == 0, "create");
    check(doswrite(h, "0123456789", 10, &n) == 0 && n == 10, "write");
    check(dosclose(h) == 0, "close");
    dosdelete("RTCHECK.REN");
    check(dosrename("RTCHECK.TMP", "RTCHECK.REN") == 0, "rename");
    uint8_t dta[DTA_LEN];
    dossetdta(dta);
    check(dosfindfirst("RTCHECK.RE?", 0x3F) == 0 && memcmp(dta + DTA_NAME, "RTCHECK.REN", 12) == 0 &&
              peekd(ownseg(), (uint16_t)(uintptr_t)(dta + DTA_SIZE)) == 10,
          "find-first");
    check(dosfindfirst("RTCHECK.TMP", 0x3F) != 0, "find-first of the old name fails");
    char buf[16];
    check(dosopen("RTCHECK.REN", 0, &h) == 0, "open");
    check(dosread(h, buf, sizeof buf, &n) == 0 && n == 10 && memcmp(buf, "0123456789", 10) == 0, "read");
    check(dosread(h, buf, sizeof buf, &n) == 0 && n == 0, "read at the end");
    dosclose(h);
    check(dosdelete("RTCHECK.REN") == 0, "delete");
    check(dosopen("RTCHECK.REN", 0, &h) == 2, "open of a missing file gives 2");
    farptr sda;
    uint16_t always, indos;
    check(dosgetsda(&sda, &always, &indos) == 0 && always > 0 && indos >= always, "swappable data area");
    void *p = heapalloc(1000);
    check(p && (uint16_t)(uintptr_t)p >= heaptop() - 1000, "heapalloc");
}

// The handler behind the example entry: AX + 1 back, BX = the caller's DS,
// carry set, so both registers and flags are seen to travel.
extern "C" void rtcheckhandler(intframe *f)
{
    f->ax = (uint16_t)(f->ax + 1);
    f->bx = f->ds;
    f->flags |= FLAG_CARRY;
}

static void checkentry()
{
    rtcheckhandlerss = stackseg();
    rtcheckhandleresp = (uint16_t)(stackptr() - 512);
    farptr old = getvect(0x66);
    setvect(0x66, farof((const void *)rtcheckentry));
    dosregs r = newregs();
    r.ax = 41;
    r.ds = 0x1234;      // a foreign DS at entry must not disturb the handler
    bool carry = intcall(0x66, &r);
    check(r.ax == 42 && r.bx == 0x1234 && carry, "interrupt entry and frame");
    setvect(0x66, old);
}

static void checkidle()
{
    // On a session without the idle service the HLT still waits for a tick.
    uint32_t t0 = ticks();
    idlerequest(550);
    conprintf("idle 550 ms took %lu ticks\r\n", tickssince(t0));
    check(true, "idle request returns");
}

static void checkexec()
{
    // Shrink to what we use, then run the command interpreter.
    uint16_t paras = (uint16_t)((heaptop() + 15) >> 4);
    check(dosresize(pspseg(), paras) == 0, "shrink memory");
    char comspec[80];
    envlookup("COMSPEC", comspec, sizeof comspec);
    uint16_t err = dosexec(comspec, " /C ECHO child ran");
    check(err == 0, "exec COMSPEC");
    conprintf("child exit %u\r\n", (uint32_t)dosexitcode());
}

int dosmain()
{
    conprintf("RTCHECK tail=[%s]\r\n", cmdtail());
    const char *argv[8];
    int argc = getargs(argv, 8);
    for (int i = 0; i < argc; i++)
        conprintf("arg %d=[%s]\r\n", i, argv[i]);
    check(constructed == 1954, "global constructor");
    checkformat();
    checkfar();
    checkdos();
    checkentry();
    checkidle();
    checkexec();
    conputline(failures ? "RTCHECK FAILED" : "RTCHECK PASSED");
    return failures ? 1 : 0;
}
