// The two relay threads: data pipe -> port (tocom) and port or local
// keyboard -> data pipe (fromcom, with the abort-key dialogue and the
// flag-mode hold).
#ifndef ZEMB_HOST_RELAY_H
#define ZEMB_HOST_RELAY_H

#include "os2.h"

#define RELAYBUF 4000

void APIENTRY tocom(ULONG arg);
void APIENTRY fromcom(ULONG arg);

// Telnet mode: offers the caller binary mode, suppress go-ahead and echo.
void telnetstart(void);

#endif
