/*
 * Wraps the COM port's settings and modem-status requests for the relay. getdcb and setdcb read
 * and write the port settings and report any failure on the console and in the log, while
 * carrierlost reads the carrier line. makerelaydcb edits a DCB in place, so it should get one that
 * getdcb has filled.
 */
#include "port.h"

#include <cstdio>

#include "hostlog.h"
#include "runstate.h"

APIRET getdcb(DCBINFO *dcb)
{
    if (comhandle == 0)
        return 0;
    ULONG datalen = sizeof(DCBINFO);
    APIRET rc = DosDevIOCtl((HFILE)comhandle, IOCTL_ASYNC, ASYNC_GETDCBINFO, nullptr, 0,
                            nullptr, dcb, sizeof(DCBINFO), &datalen);
    if (rc != 0) {
        char msg[80];
        printf("Error : GETDCBINFO : rc = %d\n", (int)rc);
        fflush(stdout);
        snprintf(msg, sizeof msg, "rc=%d", (int)rc);
        writetolog("? ASYNC_GetDCBInfo failed with ", msg);
    }
    return rc;
}

void setdcb(const DCBINFO *dcb)
{
    if (comhandle == 0)
        return;
    ULONG parmlen = sizeof(DCBINFO);
    APIRET rc = DosDevIOCtl((HFILE)comhandle, IOCTL_ASYNC, ASYNC_SETDCBINFO, (PVOID)dcb,
                            sizeof(DCBINFO), &parmlen, nullptr, 0, nullptr);
    if (rc != 0) {
        char msg[80];
        printf("Error : SETDCBINFO : rc = %d\n", (int)rc);
        fflush(stdout);
        snprintf(msg, sizeof msg, "rc=%d", (int)rc);
        writetolog("? ASYNC_SetDCBInfo failed with ", msg);
    }
}

int carrierlost(void)
{
    if (comhandle == 0)
        return 0;
    BYTE modem = 0;
    ULONG datalen = 1;
    APIRET rc = DosDevIOCtl((HFILE)comhandle, IOCTL_ASYNC, ASYNC_GETMODEMINPUT, nullptr, 0,
                            nullptr, &modem, 1, &datalen);
    if (rc != 0)
        return 0;
    // DCD is bit 80h of the modem input byte; when it is set the carrier is present and the result
    // is 0.
    return (modem & 0x80) ? 0 : 1;
}

void makerelaydcb(DCBINFO *dcb)
{
    // Units are hundredths of a second plus one, so 1000 gives 10.01 s and 150 gives 1.51 s.
    dcb->usWriteTimeout = 1000;
    dcb->usReadTimeout = 150;
    // Mask F9h clears the two read-mode bits and 04h selects wait-for-something; all other bits
    // are kept.
    dcb->fbTimeout = (BYTE)((dcb->fbTimeout & 0xF9) | 0x04);
}
