// ZEMBRUN: asks the resident ZEMBPORT or ZEMBDOOR, through the private
// INT 14h function FFh, to have the host run a native program, and ends
// with that program's exit code.
#include "markers.h"
#include "dosmachine.h"

static void usage()
{
    conputline("ZEMBRUN Executes an OS/2 program via ZembPort");
    conputline("Calling:");
    conputline(" ZEMBRUN Programname [Parameters]");
    conputline("");
    conputline("The string %P will be translated to the comhandle");
    conputline("The string %K will be translated to the Node-No");
    conputline("");
    conputline("Example :");
    conputline(" ZEMBRUN c:\\ftps\\myftp.exe -ZMODEM -p%P");
}

// Counted strings handed to the resident program; they stay here.
static uint8_t program[256];
static uint8_t params[256];

// Next word of the command tail: a run of characters above the blank.
static const char *nextword(const char *p, const char **start, uint16_t *len)
{
    while (*p && (uint8_t)*p <= ' ')
        p++;
    *start = p;
    while ((uint8_t)*p > ' ')
        p++;
    *len = (uint16_t)(p - *start);
    return p;
}

static void append(uint8_t *s, const char *text, uint16_t n)
{
    while (n-- > 0 && s[0] < 255)
        s[++s[0]] = (uint8_t)*text++;
}

static void printcounted(const uint8_t *s)
{
    char buf[256];
    memcpy(buf, s + 1, s[0]);
    buf[s[0]] = 0;
    conputs(buf);
}

int dosmain()
{
    const char *start;
    uint16_t len;
    const char *p = nextword(cmdtail(), &start, &len);
    if (len == 0) {
        usage();
        return 0;
    }
    conputline("ZEMBRUN v0.5rev1 - runs a host program for the door");
    append(program, start, len);
    for (;;) {
        p = nextword(p, &start, &len);
        if (len == 0)
            break;
        append(params, start, len);
        append(params, " ", 1);
    }
    conputs("ZEMBRUN Executing : ");
    printcounted(program);
    conputs(" ");
    printcounted(params);
    conputline("");

    dosregs r = newregs();
    farptr prog = farof(program);
    farptr parm = farof(params);
    r.ax = 0xFF01;
    r.bx = requestmarker;
    r.es = prog.seg;
    r.di = prog.off;
    r.ds = parm.seg;
    r.si = parm.off;
    intcall(0x14, &r);
    if (r.bx == acknowledgemarker) {
        conprintf("ZEMBRUN Returning with Errorlevel : %u\r\n", r.ax);
        return (uint8_t)r.ax;
    }
    conputline("ZEMBRUN Error: ZembPort/ZembDoor not loaded");
    return 99;
}
