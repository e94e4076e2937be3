// ZEMBPORT: connects to the node's pipes, installs the emulated FOSSIL
// driver on INT 14h, runs the door through the command interpreter and
// takes everything down again when the door ends.
#include "startup.h"
#include "linkstate.h"
#include "linkio.h"
#include "pipelink.h"
#include "hooks.h"
#include "entries.h"
#include "signals.h"
#include "dosmachine.h"

extern "C" void tickentry();

// Runs COMSPEC /C with the door's command line. The main program waits
// in here just above the INT 14h handler's stack (512 bytes below where
// hookvectors ran), so nothing large goes on the stack.
static void rundoor()
{
    if (comspec[0] != 0)
        dosexec(comspec, doortail);
}

// Closes a pipe and reports whatever error is pending at that moment.
static void closepipe(uint16_t handle, const char *message)
{
    uint16_t err = dosclose(handle);
    if (err)
        ioerror = err;
    if (ioerror != 0) {
        char digits[8];
        fmtudec(digits, ioerror);
        conputs(message);
        conputline(digits);
        ioerror = 0;
    }
}

int dosmain()
{
    if (!startup())
        return 0;
    hookvectors(entryoffset(int14entry), entryoffset(tickentry));
    // The runtime takes over no interrupt vectors of its own at start-up,
    // so the child finds the system's handlers without a swap here.
    rundoor();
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
