// The simulated PC: memory, far access, vectors, interrupts, idle requests
// and the event log.  DOS file calls are in simdos.cpp.
#include "dossim.h"
#include "simstate.h"

#include <stdlib.h>
#include <string.h>

// The one machine state that every function here reads and writes; simreset puts it back to its
// starting values, so each test begins from the same memory, log and hooks.
simstate sim;

// Segments from F000h up name native objects: farof hands out F000h + i for the i-th pointer it
// registers.
static const int NEARSEGBASE = 0xF000;
// farof aborts once this many objects are registered, which keeps every handed-out segment below
// 10000h.
static const int MAXNEAR = 0x0FFF;

uint32_t simlinear(uint16_t seg, uint16_t off)
{
    // Real-mode address arithmetic, for example 1234h:0010h gives 12340h + 10h = 12350h; the
    // 20-bit mask wraps FFFFh:0010h (100000h) around to 0.
    return (((uint32_t)seg << 4) + off) & 0xFFFFF;
}

// A far address either names simulated memory or, for segments handed out
// by farof(), a native object of the program.
static uint8_t *farbyte(uint16_t seg, uint16_t off)
{
    // Only segments that farof has registered go to native objects; any other segment at F000h or
    // above falls through to simulated memory.
    if (seg >= NEARSEGBASE && seg - NEARSEGBASE < (int)sim.nearbases.size())
        return sim.nearbases[seg - NEARSEGBASE] + off;
    // mem has 64 KiB beyond 1 MiB, so a multi-byte access that starts just below 100000h stays
    // inside the vector.
    return &sim.mem[simlinear(seg, off)];
}

void simevent_add(simeventkind kind, uint16_t n, uint32_t value, int word, const std::string &text)
{
    simevent e;
    e.kind = kind;
    e.n = n;
    e.value = value;
    e.word = word;
    // The interrupt flag and tick count are taken at the moment of logging, so a test can see
    // whether a vector changed while interrupts were off.
    e.intsenabled = sim.intsenabled;
    e.tick = ticks();
    e.text = text;
    sim.log.push_back(e);
}

// Writes below 400h are vector writes: each is logged with the whole vector
// as it stands after the write.
static void notewrite(uint16_t seg, uint16_t off, int size)
{
    // Native objects never overlap the vector table, so their writes are not logged.
    if (seg >= NEARSEGBASE)
        return;
    uint32_t a = simlinear(seg, off);
    if (a >= 0x400)
        return;
    // One event is logged for each vector the write touches, and word is 1 when the write starts
    // in the segment half. For example, pokew at 0:22h gives v = 8 and word = 1 because 22h >= 20h
    // + 2.
    for (uint32_t v = a / 4; v <= (a + size - 1) / 4 && v < 256; v++) {
        uint32_t value;
        // The vector is read after the write, so the logged value holds the new offset in its low
        // word and the segment in its high word.
        memcpy(&value, &sim.mem[v * 4], 4);
        int word = (a >= v * 4 + 2) ? 1 : 0;
        simevent_add(SIM_VECTORWRITE, (uint16_t)v, value, word, "");
    }
}

void simreset()
{
    simfiles_reset();
    sim.mem.assign(0x100000 + 0x10000, 0);   // room for accesses that run past 1 MiB
    sim.nearbases.clear();
    sim.log.clear();
    sim.console.clear();
    sim.inthook = nullptr;
    sim.exechook = nullptr;
    sim.intsenabled = true;
    sim.idleticks = false;
    sim.idleremainder = 0;
    sim.readtimeoutms = 10000;
    sim.cmdtail[0] = 0;
    sim.lastexitcode = 0;
    sim.heapused = 0;
    // BIOS data area
    pokew(BIOSSEG, BDA_KBSTART, 0x1E);
    pokew(BIOSSEG, BDA_KBEND, 0x3E);
    pokew(BIOSSEG, BDA_KBHEAD, 0x1E);
    pokew(BIOSSEG, BDA_KBTAIL, 0x1E);
    pokew(BIOSSEG, BDA_PAGESIZE, 4096);
    pokew(BIOSSEG, 0x4A, 80);                // columns
    pokeb(BIOSSEG, 0x84, 24);                // rows minus one
    // PSP: INT 20h at 0, memory top, environment segment
    pokew(SIMPSPSEG, 0, 0x20CD);
    pokew(SIMPSPSEG, 2, 0x9FFF);
    pokew(SIMPSPSEG, 0x2C, SIMENVSEG);
    simsetenv({"COMSPEC=C:\\COMMAND.COM", "PATH=Z:\\"});
    // The log is cleared again because the setup writes above may have logged events, and a test
    // should start with an empty log.
    sim.log.clear();
}

uint8_t *simmemory()
{
    return sim.mem.data();
}

void simsetticks(uint32_t t)
{
    // The tick count lives in the BIOS data area, so ticks() reads the same value; additions wrap
    // modulo 2^32 (FFFFFFFEh + 5 gives 3).
    poked(BIOSSEG, BDA_TICKS, t);
}

void simaddticks(uint32_t n)
{
    simsetticks(ticks() + n);
}

void simsetidleticks(bool on)
{
    sim.idleticks = on;
}

void simsetcmdtail(const char *tail)
{
    strcopy(sim.cmdtail, tail, sizeof sim.cmdtail);
}

void simsetenv(const std::vector<std::string> &vars)
{
    // Strings are laid out back to back, each with its NUL, and a final 0 ends the block. For
    // example, {"A=1","B=2"} gives "A=1\0B=2\0\0".
    uint16_t off = 0;
    for (const std::string &v : vars) {
        neartofar(SIMENVSEG, off, v.c_str(), (uint16_t)(v.size() + 1));
        off = (uint16_t)(off + v.size() + 1);
    }
    pokeb(SIMENVSEG, off, 0);
}

void simsetinthook(siminthook hook)
{
    sim.inthook = hook;
}

void simsetexechook(simexechook hook)
{
    sim.exechook = hook;
}

void simsetreadtimeout(int ms)
{
    sim.readtimeoutms = ms;
}

const std::vector<simevent> &simlog()
{
    return sim.log;
}

void simclearlog()
{
    sim.log.clear();
}

std::vector<simevent> simevents(simeventkind kind)
{
    std::vector<simevent> out;
    // Matching events are copied in the order they were logged.
    for (const simevent &e : sim.log)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

std::string simconsole()
{
    return sim.console;
}

void simclearconsole()
{
    sim.console.clear();
}

bool simintsenabled()
{
    return sim.intsenabled;
}

bool simpushkey(uint16_t key)
{
    uint16_t start = peekw(BIOSSEG, BDA_KBSTART), end = peekw(BIOSSEG, BDA_KBEND);
    uint16_t tail = peekw(BIOSSEG, BDA_KBTAIL);
    // Same ring arithmetic as INT 16h reads: the tail moves two bytes and wraps to the start at
    // the end. For example, tail 3Ch gives next 3Eh, which becomes 1Eh. The ring is full when next
    // would meet the head.
    uint16_t next = (uint16_t)(tail + 2);
    if (next >= end)
        next = start;
    if (next == peekw(BIOSSEG, BDA_KBHEAD))
        return false;
    // The ring pointers are offsets within the BIOS segment, so the key is stored at BIOSSEG:tail.
    pokew(BIOSSEG, tail, key);
    pokew(BIOSSEG, BDA_KBTAIL, next);
    return true;
}

extern "C" {

// The simulated program, its PSP and its stack all share one segment.
uint16_t ownseg()
{
    return SIMPSPSEG;
}

uint16_t pspseg()
{
    return SIMPSPSEG;
}

uint16_t stackseg()
{
    return SIMPSPSEG;
}

uint16_t stackptr()
{
    return 0xFF00;
}

// A pointer that is already registered gets its old segment back, so repeated calls agree. The
// offset is always 0, so the segment alone names the object until simreset clears the list.
farptr farof(const void *p)
{
    uint8_t *q = (uint8_t *)p;
    size_t i = 0;
    for (; i < sim.nearbases.size(); i++)
        if (sim.nearbases[i] == q)
            break;
    if (i == sim.nearbases.size()) {
        if (i >= (size_t)MAXNEAR)
            abort();
        sim.nearbases.push_back(q);
    }
    farptr f;
    f.off = 0;
    f.seg = (uint16_t)(NEARSEGBASE + i);
    return f;
}

uint8_t peekb(uint16_t seg, uint16_t off)
{
    return *farbyte(seg, off);
}

uint16_t peekw(uint16_t seg, uint16_t off)
{
    uint16_t v;
    memcpy(&v, farbyte(seg, off), 2);
    return v;
}

uint32_t peekd(uint16_t seg, uint16_t off)
{
    uint32_t v;
    memcpy(&v, farbyte(seg, off), 4);
    return v;
}

void pokeb(uint16_t seg, uint16_t off, uint8_t v)
{
    *farbyte(seg, off) = v;
    // Logged after the store, so the event shows the vector with the new byte in it.
    notewrite(seg, off, 1);
}

void pokew(uint16_t seg, uint16_t off, uint16_t v)
{
    memcpy(farbyte(seg, off), &v, 2);
    notewrite(seg, off, 2);
}

void poked(uint16_t seg, uint16_t off, uint32_t v)
{
    memcpy(farbyte(seg, off), &v, 4);
    notewrite(seg, off, 4);
}

void fartonear(void *dst, uint16_t seg, uint16_t off, uint16_t n)
{
    memcpy(dst, farbyte(seg, off), n);
}

void neartofar(uint16_t seg, uint16_t off, const void *src, uint16_t n)
{
    memcpy(farbyte(seg, off), src, n);
    // With n = 0, notewrite would compute (a - 1) / 4 and, at address 0, wrap around and log every
    // vector; the check avoids that.
    if (n)
        notewrite(seg, off, n);
}

void farcopy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n)
{
    // memmove allows the source and destination ranges to overlap.
    memmove(farbyte(dseg, doff), farbyte(sseg, soff), n);
    if (n)
        notewrite(dseg, doff, n);
}

void disableints()
{
    sim.intsenabled = false;
    // Logged after the flag changes, so the CLI event itself records interrupts as disabled.
    simevent_add(SIM_CLI, 0, 0, 0, "");
}

void enableints()
{
    sim.intsenabled = true;
    simevent_add(SIM_STI, 0, 0, 0, "");
}

dosregs newregs()
{
    dosregs r;
    // Zeroing clears all flags; DS and ES point at the program's own segment, as a fresh call
    // would expect.
    memset(&r, 0, sizeof r);
    r.ds = r.es = ownseg();
    return r;
}

// INT 16h on the BIOS keyboard buffer.
static void keyboard(dosregs *r)
{
    uint8_t ah = (uint8_t)(r->ax >> 8);
    uint16_t head = peekw(BIOSSEG, BDA_KBHEAD), tail = peekw(BIOSSEG, BDA_KBTAIL);
    // AH 0/10h reads and removes a key, 1/11h looks at the next key and sets ZF when the ring is
    // empty, and 2 returns the shift byte in AL. Any other AH leaves the registers unchanged.
    switch (ah) {
    case 0x00:
    case 0x10:
        if (head == tail) {            // a real BIOS would wait; the test gets 0
            r->ax = 0;
            return;
        }
        r->ax = peekw(BIOSSEG, head);
        head = (uint16_t)(head + 2);
        if (head >= peekw(BIOSSEG, BDA_KBEND))
            head = peekw(BIOSSEG, BDA_KBSTART);
        pokew(BIOSSEG, BDA_KBHEAD, head);
        r->flags &= ~FLAG_ZERO;
        return;
    case 0x01:
    case 0x11:
        if (head == tail) {
            r->flags |= FLAG_ZERO;
        } else {
            r->ax = peekw(BIOSSEG, head);
            r->flags &= ~FLAG_ZERO;
        }
        return;
    case 0x02:
        r->ax = (uint16_t)((r->ax & 0xFF00) | peekb(BIOSSEG, 0x17));
        return;
    }
}

// INT 10h: the cursor of page 0 in the BIOS data area.
static void video(dosregs *r)
{
    uint8_t ah = (uint8_t)(r->ax >> 8);
    switch (ah) {
    case 0x02:
        pokeb(BIOSSEG, BDA_CURSOR, (uint8_t)r->dx);
        pokeb(BIOSSEG, BDA_CURSOR + 1, (uint8_t)(r->dx >> 8));
        return;
    case 0x03:
        // Returns DH = row and DL = column, as stored by AH=02h, with a fixed cursor shape in CX.
        r->dx = (uint16_t)(peekb(BIOSSEG, BDA_CURSOR) | (peekb(BIOSSEG, BDA_CURSOR + 1) << 8));
        r->cx = 0x0607;
        return;
    case 0x0F:
        // Reports 80 columns in AH and mode 3 in AL; clearing BH reports page 0 and keeps BL.
        r->ax = (uint16_t)((80 << 8) | 3);
        r->bx &= 0x00FF;
        return;
    }
}

bool intcall(uint8_t n, dosregs *r)
{
    // Every call is logged with its incoming AX, including calls that the hook handles.
    simevent_add(SIM_INT, n, r->ax, 0, "");
    // Carry starts clear, so a handler that leaves it alone reports success. A hook that returns
    // true replaces the built-in services, and the result is always the final carry.
    r->flags &= ~FLAG_CARRY;
    if (sim.inthook && sim.inthook(n, r))
        return (r->flags & FLAG_CARRY) != 0;
    if (n == 0x16)
        keyboard(r);
    else if (n == 0x10)
        video(r);
    return (r->flags & FLAG_CARRY) != 0;
}

void idlerequest(uint32_t ms)
{
    // Logged even when idle time is off, so tests can count requests.
    simevent_add(SIM_IDLE, 0, ms, 0, "");
    if (sim.idleticks && ms) {
        // 18.2 ticks a second: carry the fraction over to the next request
        sim.idleremainder += (uint64_t)ms * 182;
        uint32_t t = (uint32_t)(sim.idleremainder / 10000);
        sim.idleremainder %= 10000;
        simaddticks(t);
    }
}

void *heapalloc(uint16_t n)
{
    // Native memory that lives as long as the test process; the count gives
    // heaptop() a plausible, deterministic value.
    sim.heapused += n;
    // calloc of 1 byte for a zero request still yields a distinct pointer; nothing here frees it.
    return calloc(1, n ? n : 1);
}

uint16_t heaptop()
{
    // Grows from 4000h by the total bytes allocated, capped at FFF0h; 1000 bytes gives 4000h +
    // 3E8h = 43E8h.
    uint32_t top = 0x4000 + sim.heapused;
    return (uint16_t)(top > 0xFFF0 ? 0xFFF0 : top);
}

const char *cmdtail()
{
    return sim.cmdtail;
}

}  // extern "C"
