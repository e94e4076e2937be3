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

static const uint8_t banner[] = "\x20" "ZEMBPORT v0.5rev1 FOSSIL link\r\n";
static_assert(sizeof banner - 2 == 0x20, "banner length byte");

static void usage()
{
    conputline("Syntax : ZEMBPORT [-RELEASE=<nn>] [speedy] NodeNo Progname Param1 Param2 ...");
    conputline("  \"speedy\" adjusts release of timeslices:  -CREEP -SLOW -FAST -DYNAMIC -NONE");
    conputline("  -RELEASE=<nn> changes the time-base for timeslice release (default=50ms)");
    conputline("Example : ZEMBPORT -FAST 01 hello.bat xyz abc def");
}

// Runs COMSPEC /C with the door's command line; DOS passes at most 126
// characters of command tail.
static void rundoor(const char *childcmd)
{
    char comspec[128];
    if (!envlookup("COMSPEC", comspec, sizeof comspec))
        return;
    char tail[127];
    strcopy(tail, "/C ", sizeof tail);
    uint16_t len = 3;
    while (*childcmd && len < 126)
        tail[len++] = *childcmd++;
    tail[len] = 0;
    dosexec(comspec, tail);
}

// Closes a pipe and reports whatever error is pending at that moment.
static void closepipe(uint16_t handle, const char *what)
{
    uint16_t err = dosclose(handle);
    if (err)
        ioerror = err;
    if (ioerror != 0) {
        conprintf("Error closing %s Pipe : %u\r\n", what, ioerror);
        ioerror = 0;
    }
}

int dosmain()
{
    const char *argv[64];
    int argc = getargs(argv, 64);
    static portargs a;
    parseportargs(argc, argv, &a);
    if (a.usage) {
        usage();
        return 0;
    }
    if (a.releasegiven) {
        ReleaseBase = a.releasebase;
        conprintf("ReleaseBase=%ums\r\n", ReleaseBase);
    }
    setspeedy(a.speedy);

    char dataname[96], signame[96];
    sformat(dataname, sizeof dataname, "\\PIPE\\ZEMBOUT.%s", a.node);
    sformat(signame, sizeof signame, "\\PIPE\\ZEMBSIG.%s", a.node);
    conputline("ZEMBPORT v0.5rev1");
    conprintf("Waiting for data-pipe %s to be installed. Press ESC to abort.\r\n", dataname);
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
    char flagtext[256];
    memcpy(flagtext, dataflagname + 1, dataflagname[0]);
    flagtext[dataflagname[0]] = 0;
    conprintf("Flagfile : %s\r\n", flagtext);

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
    closepipe(signalpipe, "Signal");
    closepipe(datapipe, "Data");
    if (!carrier) {
        conputline("Zembport: Carrier lost");
        return 2;
    }
    conputline("Zembport ended.");
    return 0;
}
