// Part of ZEMBPORT: start-up, up to the point where the vectors are taken.
#include "startup.h"
#include "cmdline.h"
#include "pacing.h"
#include "linkstate.h"
#include "linkio.h"
#include "pipelink.h"
#include "dosmachine.h"

char comspec[128];
char doortail[127];

// The leading byte is the count of the text after it; sizeof also counts that byte and the NUL,
// hence the - 2.
static const uint8_t banner[] = "\x1F" "ZEMBPORT v0.5rev1 FOSSIL link\r\n";
static_assert(sizeof banner - 2 == 0x1F, "banner length byte");

static void usage()
{
    conputline("Syntax : ZEMBPORT [-RELEASE=<nn>] [speedy] NodeNo Progname Param1 Param2 ...");
    conputline("  \"speedy\" adjusts release of timeslices:  -CREEP -SLOW -FAST -DYNAMIC -NONE");
    conputline("  -RELEASE=<nn> changes the time-base for timeslice release (default=50ms)");
    conputline("Example : ZEMBPORT -FAST 01 hello.bat xyz abc def");
}

// The prefix and the node number share one 96-byte buffer, so a long node number is cut.
static void pipename(char *out, const char *prefix, const char *node)
{
    strcopy(out, prefix, 96);
    uint16_t len = (uint16_t)strlen(out);
    strcopy(out + len, node, 96 - len);
}

bool startup()
{
    // A command tail of 126 characters holds at most 63 words.
    const char *argv[64];
    int argc = getargs(argv, 64);
    portargs a;
    parseportargs(argc, argv, &a);
    if (a.usage) {
        usage();
        return false;
    }
    // ReleaseBase changes only when -RELEASE= was given, and a value that reads as 0 is accepted.
    if (a.releasegiven) {
        ReleaseBase = a.releasebase;
        char digits[8];
        fmtudec(digits, ReleaseBase);
        conputs("ReleaseBase=");
        conputs(digits);
        conputline("ms");
    }
    setspeedy(a.speedy);
    // The text after "/C" begins with two blanks: childcmd starts with one.
    strcopy(doortail, "/C ", sizeof doortail);
    // After the three characters of "/C ", at most 123 characters of childcmd fit, which keeps
    // doortail within 126 characters.
    strcopy(doortail + 3, a.childcmd, sizeof doortail - 3);
    if (!envlookup("COMSPEC", comspec, sizeof comspec))
        comspec[0] = 0;

    char dataname[96], signame[96];
    pipename(dataname, "\\PIPE\\ZEMBOUT.", a.node);
    pipename(signame, "\\PIPE\\ZEMBSIG.", a.node);
    conputline("ZEMBPORT v0.5rev1");
    conputs("Waiting for data-pipe ");
    conputs(dataname);
    conputline(" to be installed. Press ESC to abort.");
    static const pipewait datawait = {"ZembPort aborted", "Timeout on Pipe \\PIPE\\ZEMBOUT"};
    // The signal pipe is opened only after the data pipe, and its wait carries no abort message.
    openpipe(&datapipe, dataname, &datawait);
    conputline("ZEMBOUT installed");
    static const pipewait sigwait = {nullptr, "Timeout on Pipe \\PIPE\\ZEMBSIG"};
    openpipe(&signalpipe, signame, &sigwait);
    conputline("ZEMBSIG installed");

    // Buffers, poll stamp and -DYNAMIC window start fresh, and carrier goes true only once both
    // pipes are open.
    txcount = 0;
    rxcount = 0;
    lastpoll = windowstart = ticks();
    windowchars = 0;
    carrier = true;
    // The flag-file names are length-prefixed: dataflagname[0] is the count the echo loop prints.
    readpstring(dataflagname);
    readpstring(idleflagname);
    conputs("Flagfile : ");
    for (uint16_t i = 1; i <= dataflagname[0]; i++)
        conputc((char)dataflagname[i]);
    conputline("");

    // The banner is flushed at once rather than left for the timed flush.
    txstring(banner);
    flushtx();
    conputline("Zembo Fossil Installed");
    return true;
}
