// ZEMBPORT: connects to the node's pipes, installs the emulated FOSSIL
// driver on INT 14h, runs the door through the command interpreter and
// takes everything down again when the door ends.
#include "cmdline.h"
#include "fossil.h"
#include "pacing.h"
#include "linkstate.h"
#include "linkio.h"
#include "pipelink.h"
#include "hooks.h"
#include "entries.h"
#include "signals.h"
#include "dosmachine.h"

extern "C" void tickentry();

static const uint8_t banner[] = "\x1F" "ZEMBPORT v0.5rev1 FOSSIL link\r\n";
static_assert(sizeof banner - 2 == 0x1F, "banner length byte");

static void usage()
{
    conputline("Syntax : ZEMBPORT [-RELEASE=<nn>] [speedy] NodeNo Progname Param1 Param2 ...");
    conputline("  \"speedy\" adjusts release of timeslices:  -CREEP -SLOW -FAST -DYNAMIC -NONE");
    conputline("  -RELEASE=<nn> changes the time-base for timeslice release (default=50ms)");
    conputline("Example : ZEMBPORT -FAST 01 hello.bat xyz abc def");
}

// Runs COMSPEC /C with the door's command line; DOS passes at most 126
// characters of command tail. The buffers are not on the stack: the INT 14h
// handler's stack starts 512 bytes below where hookvectors ran, and the
// main program waits inside this call just above it.
static void rundoor(const char *childcmd)
{
    static char comspec[128];
    if (!envlookup("COMSPEC", comspec, sizeof comspec))
        return;
    static char tail[127];
    strcopy(tail, "/C ", sizeof tail);
    uint16_t len = 3;
    while (*childcmd && len < 126)
        tail[len++] = *childcmd++;
    tail[len] = 0;
    dosexec(comspec, tail);
}

static void putnumber(uint16_t v)
{
    char digits[8];
    fmtudec(digits, v);
    conputline(digits);
}

// Closes a pipe and reports whatever error is pending at that moment.
static void closepipe(uint16_t handle, const char *what)
{
    uint16_t err = dosclose(handle);
    if (err)
        ioerror = err;
    if (ioerror != 0) {
        conputs(what);
        putnumber(ioerror);
        ioerror = 0;
    }
}

static void pipename(char *out, const char *prefix, const char *node)
{
    strcopy(out, prefix, 96);
    uint16_t len = (uint16_t)strlen(out);
    strcopy(out + len, node, 96 - len);
}

int dosmain()
{
    static const char *argv[40];
    int argc = getargs(argv, 40);
    static portargs a;
    parseportargs(argc, argv, &a);
    if (a.usage) {
        usage();
        return 0;
    }
    if (a.releasegiven) {
        ReleaseBase = a.releasebase;
        char digits[8];
        fmtudec(digits, ReleaseBase);
        conputs("ReleaseBase=");
        conputs(digits);
        conputline("ms");
    }
    setspeedy(a.speedy);

    static char dataname[96], signame[96];
    pipename(dataname, "\\PIPE\\ZEMBOUT.", a.node);
    pipename(signame, "\\PIPE\\ZEMBSIG.", a.node);
    conputline("ZEMBPORT v0.5rev1");
    conputs("Waiting for data-pipe ");
    conputs(dataname);
    conputline(" to be installed. Press ESC to abort.");
    static const pipewait datawait = {"ZembPort aborted", "Timeout on Pipe \\PIPE\\ZEMBOUT"};
    openpipe(&datapipe, dataname, &datawait);
    conputline("ZEMBOUT installed");
    static const pipewait sigwait = {nullptr, "Timeout on Pipe \\PIPE\\ZEMBSIG"};
    openpipe(&signalpipe, signame, &sigwait);
    conputline("ZEMBSIG installed");

    txcount = 0;
    rxcount = 0;
    lastpoll = windowstart = ticks();
    windowchars = 0;
    carrier = true;
    readpstring(dataflagname);
    readpstring(idleflagname);
    conputs("Flagfile : ");
    for (uint16_t i = 1; i <= dataflagname[0]; i++)
        conputc((char)dataflagname[i]);
    conputline("");

    txstring(banner);
    flushtx();
    conputline("Zembo Fossil Installed");
    hookvectors(entryoffset(int14entry), entryoffset(tickentry));
    // The runtime takes over no interrupt vectors of its own at start-up,
    // so the child finds the system's handlers without a swap here.
    rundoor(a.childcmd);
    unhookvectors();

    flushtx();
    conputline("Sending Stop-Signal");
    sendsig(SIG_STOP);
    closepipe(signalpipe, "Error closing Signal Pipe : ");
    closepipe(datapipe, "Error closing Data Pipe : ");
    if (!carrier) {
        conputline("Zembport: Carrier lost");
        return 2;
    }
    conputline("Zembport ended.");
    return 0;
}
