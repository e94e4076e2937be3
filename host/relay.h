// The two relay threads: data pipe -> port (tocom) and port or local
// keyboard -> data pipe (fromcom, with the abort-key dialogue and the
// flag-mode hold).
#ifndef ZEMB_HOST_RELAY_H
#define ZEMB_HOST_RELAY_H

#include "os2.h"

#define RELAYBUF 4000

void APIENTRY tocom(ULONG arg);

// After the DOS side has gone: waits until tocom has passed on everything
// the door wrote (the data pipe's end reached).  Gives up when the port has
// taken nothing for OUTPUT_STALL_MS, or when tocom has been idle for
// OUTPUT_QUIET_MS with the pipe still open.  Returns 1 when the carrier
// dropped meanwhile.
#define OUTPUT_STALL_MS 5000
#define OUTPUT_QUIET_MS 500
int waitforoutput(void);
void APIENTRY fromcom(ULONG arg);

// Telnet mode: offers the caller binary mode, suppress go-ahead and echo.
void telnetstart(void);

#endif
