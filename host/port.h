// Control of the COM port the BBS hands over: time-outs while relaying and
// the carrier.  In local mode (comhandle 0) every call does nothing.
#ifndef ZEMB_HOST_PORT_H
#define ZEMB_HOST_PORT_H

#include "os2.h"

// Fills dcb with the port's settings; returns 0, or the failing return code
// after reporting it on the console and in the log.
APIRET getdcb(DCBINFO *dcb);
// Gives the port the settings in dcb; a failure is reported, nothing else.
void setdcb(const DCBINFO *dcb);
// 1 when the port reports the carrier (DCD) gone; 0 when present, when the
// query fails and in local mode.
int carrierlost(void);
// The relay settings: 10.01 s write time-out, 1.51 s read time-out,
// wait-for-something reads; everything else as the port had it.
void makerelaydcb(DCBINFO *dcb);

#endif
