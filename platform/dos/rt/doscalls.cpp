// DOS calls of the real runtime, all through intcall() on INT 21h with our
// own segment in DS and ES.
#include "dosmachine.h"

extern "C" {

// Filled by start-up from PSP:80h before any DOS call.
char rt_cmdtail[128];

// dosexec() hands its filled parameter block to this routine together with the program name, and
// returns whatever it reports.
uint16_t rt_exec(const char *program, void *paramblock);

const char *cmdtail()
{
    return rt_cmdtail;
}

// Every call starts from a zeroed register set, so registers and flags a call does not set are 0.
// DS and ES point at our segment, so the 16-bit offsets put into DX, SI and DI address our near
// data.
dosregs newregs()
{
    dosregs r;
    memset(&r, 0, sizeof r);
    r.ds = r.es = ownseg();
    return r;
}

// Keeps only the offset, which is why every buffer and name passed to DOS must lie in our own
// segment.
static uint16_t near16(const void *p)
{
    return (uint16_t)(uintptr_t)p;
}

// Runs INT 21h; 0 on success, else the error code from AX.
static uint16_t dos(dosregs *r)
{
    return intcall(0x21, r) ? r->ax : 0;
}

uint16_t doscreate(const char *name, uint16_t attr, uint16_t *handle)
{
    dosregs r = newregs();
    r.ax = 0x3C00;
    r.cx = attr;
    r.dx = near16(name);
    uint16_t e = dos(&r);
    // The handle comes back in AX and is stored only on success; on failure *handle is left as it
    // was.
    if (!e)
        *handle = r.ax;
    return e;
}

uint16_t dosopen(const char *name, uint8_t mode, uint16_t *handle)
{
    dosregs r = newregs();
    r.ax = (uint16_t)(0x3D00 | mode);
    r.dx = near16(name);
    uint16_t e = dos(&r);
    if (!e)
        *handle = r.ax;
    return e;
}

uint16_t dosread(uint16_t handle, void *buf, uint16_t n, uint16_t *got)
{
    dosregs r = newregs();
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = n;
    r.dx = near16(buf);
    // *got is set on both paths (0 on error), so a caller may read it without first checking the
    // result.
    uint16_t e = dos(&r);
    *got = e ? 0 : r.ax;
    return e;
}

uint16_t doswrite(uint16_t handle, const void *buf, uint16_t n, uint16_t *put)
{
    dosregs r = newregs();
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = n;
    r.dx = near16(buf);
    uint16_t e = dos(&r);
    *put = e ? 0 : r.ax;
    return e;
}

uint16_t dosclose(uint16_t handle)
{
    dosregs r = newregs();
    r.ax = 0x3E00;
    r.bx = handle;
    return dos(&r);
}

uint16_t dosrename(const char *from, const char *to)
{
    dosregs r = newregs();
    r.ax = 0x5600;
    r.dx = near16(from);
    // The new name goes in DI and is read through ES, which newregs() already set to our segment.
    r.di = near16(to);
    return dos(&r);
}

uint16_t dosdelete(const char *name)
{
    dosregs r = newregs();
    r.ax = 0x4100;
    r.dx = near16(name);
    return dos(&r);
}

void dossetdta(void *dta)
{
    dosregs r = newregs();
    r.ax = 0x1A00;
    r.dx = near16(dta);
    // The result is dropped.
    dos(&r);
}

uint16_t dosfindfirst(const char *pattern, uint16_t attr)
{
    dosregs r = newregs();
    r.ax = 0x4E00;
    r.cx = attr;
    r.dx = near16(pattern);
    return dos(&r);
}

uint16_t dospeekpipe(uint16_t handle, void *buf, uint16_t size, uint16_t *count, uint16_t *state)
{
    dosregs r = newregs();
    r.ax = 0x5F35;
    r.bx = handle;
    r.cx = size;
    r.si = near16(buf);
    r.di = 0;
    // This bypasses dos() so that CX and AX can be read as count and state on success.
    if (intcall(0x21, &r)) {
        *count = 0;
        *state = 0;
        // If the call fails with AX 0, it still reports 1, so a failure is never mistaken for
        // success.
        return r.ax ? r.ax : 1;
    }
    *count = r.cx;
    *state = r.ax;
    return 0;
}

uint16_t dosgetsda(farptr *area, uint16_t *alwayssize, uint16_t *indossize)
{
    dosregs r = newregs();
    r.ax = 0x5D06;
    // The out-values are written even when the call fails, taken from whatever registers came
    // back.
    bool failed = intcall(0x21, &r);
    area->seg = r.ds;
    area->off = r.si;
    *alwayssize = r.dx;
    *indossize = r.cx;
    return failed ? (r.ax ? r.ax : 1) : 0;
}

uint16_t dosresize(uint16_t seg, uint16_t paras)
{
    dosregs r = newregs();
    r.ax = 0x4A00;
    r.bx = paras;
    r.es = seg;
    return dos(&r);
}

// EXEC parameter block for AL=0.
struct __attribute__((packed)) execblock {
    uint16_t envseg;
    uint16_t tailoff, tailseg;
    uint16_t fcb1off, fcb1seg;
    uint16_t fcb2off, fcb2seg;
};

// These are static so the tail and block sit at fixed offsets in our segment, which tailseg =
// ownseg() relies on.
static char exectail[128];
static execblock execparams;

uint16_t dosexec(const char *program, const char *tail)
{
    // The tail is stored as a length byte, up to 126 characters and a CR. For example, "ab"
    // becomes 02h 'a' 'b' 0Dh, and the 126 cap keeps 1 + 126 + 1 within the 128 bytes.
    int n = (int)strlen(tail);
    if (n > 126)
        n = 126;
    exectail[0] = (char)n;
    memcpy(exectail + 1, tail, n);
    exectail[n + 1] = '\r';
    execparams.envseg = 0;                       // the child gets a copy of ours
    execparams.tailoff = near16(exectail);
    execparams.tailseg = ownseg();
    execparams.fcb1off = 0x5C;                   // our own (unused) FCBs
    execparams.fcb1seg = pspseg();
    execparams.fcb2off = 0x6C;
    execparams.fcb2seg = pspseg();
    return rt_exec(program, &execparams);
}

uint16_t dosexitcode()
{
    dosregs r = newregs();
    r.ax = 0x4D00;
    // The error result is ignored, and AX is returned as the call left it.
    dos(&r);
    return r.ax;
}

void dosexit(uint8_t code)
{
    dosregs r = newregs();
    r.ax = (uint16_t)(0x4C00 | code);
    // If the call ever returns, the loop keeps control from going back to the caller.
    intcall(0x21, &r);
    for (;;)
        ;
}

void conputc(char c)
{
    dosregs r = newregs();
    r.ax = 0x0200;
    // The cast keeps characters above 127 from sign-extending into DH.
    r.dx = (uint8_t)c;
    dos(&r);
}

void conputs(const char *s)
{
    uint16_t put;
    // Output goes to handle 1; the count written is discarded.
    doswrite(1, s, (uint16_t)strlen(s), &put);
}

}  // extern "C"
