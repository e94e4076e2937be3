// ZEMBHOST: the host side of one node's door run.  Parses the command line,
// prepares the port, connects the node's two pipes to the DOS session,
// starts the relay threads and the signal watcher, and then checks the run
// once a second until it ends; exec requests of the DOS side are run here.
#include <cstdio>
#include <cstring>

#include "cmdline.h"
#include "hostlog.h"
#include "link.h"
#include "port.h"
#include "relay.h"
#include "runstate.h"
#include "watch.h"

#define THREADSTACK 8192

// Starts a thread at once; returns its id, or -1 when it cannot be started.
static TID startthread(PFNTHREAD func, ULONG stacksize, ULONG arg)
{
    TID tid;
    if (DosCreateThread(&tid, func, arg, 0, stacksize) != 0)
        return (TID)-1;
    return tid;
}

// The main thread's half of an exec request: run the program with the port
// back in its own settings and the relay threads stopped.
static void execservice(TID *tids)
{
    if (orgdcbvalid)
        setdcb(&orgdcb);
    haltinput = 1;
    while (!inputwaits)
        DosSleep(100);
    printf("\n Suspending threads: \n");
    fflush(stdout);
    for (int i = 0; i < 3; i++)
        DosSuspendThread(tids[i]);
    joinexecline();
    writetolog(LEAD_EVENT, " Exec ", progbuffer);
    printf("Exec : '%s'\n", progbuffer);
    fflush(stdout);
    int rc = os2_system(progbuffer);
    errorlevel = (uint8_t)(rc & 0xFF);
    setdcb(&mydcb);
    haltinput = 0;
    printf("\n Resuming threads: \n");
    fflush(stdout);
    for (int i = 0; i < 3; i++)
        DosResumeThread(tids[i]);
    writetolog(LEAD_EVENT, " Return from Exec ");
    execit = 0;
}

static void shutdown(int datapipe, int signalpipe, int carrier)
{
    if (datapipe)
        DosDisConnectNPipe(hPipe);
    if (signalpipe)
        DosDisConnectNPipe(hSignal);
    if (carrier) {
        if (flagdata[0])
            flaginput();
        writetolog("* Carrier lost");
        printf("Carrier lost !!\n\n");
        fflush(stdout);
    }
    if (orgdcbvalid)
        setdcb(&orgdcb);
    char stats[80];
    snprintf(stats, sizeof stats, "bytes sent: %6d, bytes received: %6d", (int)sentstat,
             (int)receivedstat);
    writetolog(LEAD_END, "Zembhost ended, ", stats);
    DosExit(EXIT_PROCESS, 0);
}

int main(int argc, char **argv)
{
    EXCEPTIONREGISTRATIONRECORD registration;
    memset(&registration, 0, sizeof registration);
    registration.ExceptionHandler = (ERR)ExceptRoutine;
    DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION);
    DosSetExceptionHandler(&registration);

    if (argc < 3) {
        printusage();
        return 1;
    }
    // Arguments that do not fit their fields, or a node id that would change
    // what the pipe and flag-file names point to, are refused before
    // anything is touched.
    char msg[400];
    if (checkargs(argc, argv, msg, sizeof msg) != 0) {
        printf("%s", msg);
        fflush(stdout);
        return 1;
    }

    char datapipename[128], signalpipename[128];
    snprintf(signalpipename, sizeof signalpipename, "\\PIPE\\ZEMBSIG.%s", argv[1]);
    snprintf(datapipename, sizeof datapipename, "\\PIPE\\ZEMBOUT.%s", argv[1]);
    snprintf(nodeno, sizeof nodeno, "%s", argv[1]);
    comhandle = readnumber(argv[2]);

    if (takeoptions(argc, argv) != 0)
        return 1;

    // The saved settings are written back only when they were read: a block
    // of zeros would leave the port with no time-outs at all.
    memset(&orgdcb, 0, sizeof orgdcb);
    memset(&mydcb, 0, sizeof mydcb);
    orgdcbvalid = getdcb(&orgdcb) == 0;
    getdcb(&mydcb);
    makerelaydcb(&mydcb);
    setdcb(&mydcb);
    getdcb(&mydcb);
    // A telnet caller negotiates while the DOS side is still starting.
    if (telnetmode && comhandle != 0)
        telnetstart();

    writetolog(LEAD_START, "Zembhost Start, Com-Handle=", argv[2]);
    printf("ZEMBHOST v0.5rev1\n");
    printf("Node : %s, Comhandle : %d Flagfile : %s Abortkey : %d Abortinactive : %d\n",
           nodeno, (int)comhandle, flagdata, (int)abortkey, (int)abortinactive);
    fflush(stdout);

    if (!initpipe(datapipename, &hPipe))
        shutdown(0, 0, 0);
    if (!initpipe(signalpipename, &hSignal))
        shutdown(1, 0, 0);
    send_string(hPipe, flagdata);
    send_string(hPipe, flagnope);

    TID tids[3];
    tids[0] = startthread(tocom, THREADSTACK, 0);
    tids[1] = startthread(fromcom, THREADSTACK, 0);
    tids[2] = startthread(watchsig, THREADSTACK, 0);
    if (tids[0] == (TID)-1 || tids[1] == (TID)-1 || tids[2] == (TID)-1) {
        printf("Error starting threads !!\n");
        fflush(stdout);
        writetolog("* Error starting threads");
        shutdown(1, 1, 0);
    }

    int carrier = 0;
    for (;;) {
        DosSleep(1000);
        carrier = carrierlost();
        if (execit)
            execservice(tids);
        if (stopit || carrier)
            break;
    }
    shutdown(1, 1, carrier);
    return 0;
}
