// Part of ZEMBPORT: timeslice pacing.
#include "pacing.h"
#include "linkstate.h"
#include "linkio.h"
#include "hooks.h"
#include "dosmachine.h"

int16_t idleticks = 18;
int16_t busygap = 3;
bool dynamicmode;
uint32_t lastrelease;
uint32_t windowstart;
int16_t windowchars;

// With ReleaseBase 50 and mult 2 this gives 100 ms.
uint16_t releasems(int16_t mult)
{
    return (uint16_t)((uint32_t)ReleaseBase * (uint32_t)(int32_t)mult);
}

// The pipe is read only when nothing is buffered and at least pollticks have passed since the last
// poll.
bool pollrx()
{
    if (rxcount == 0 && (int32_t)tickssince(lastpoll) >= pollticks)
        fillrx();
    return rxcount > 0;
}

// A window closes after more than 8 ticks. With no characters, polling and flushing are slowed to
// 2 and 5 ticks and busygap becomes 1. Fewer than 15 characters give 0 and 0, fewer than 30 give 1
// and 1, and more give 2 and 5.
void adjustdynamic()
{
    if (tickssince(windowstart) <= 8)
        return;
    busygap = 3;
    if (windowchars == 0) {
        pollticks = 2;
        flushticks = 5;
        busygap = 1;
    } else if (windowchars < 15) {
        pollticks = 0;
        flushticks = 0;
    } else if (windowchars < 30) {
        pollticks = 1;
        flushticks = 1;
    } else {
        pollticks = 2;
        flushticks = 5;
    }
    windowstart = ticks();
    windowchars = 0;
}

// A releasefactor of 0 or less (-NONE) never releases. An idle link gives up 2 x releasefactor
// units at most once per tick, and a busy one gives up releasefactor units every busygap ticks: by
// default 100 ms and 50 ms.
void releasepolicy()
{
    if (releasefactor <= 0)
        return;
    uint32_t quiet = tickssince(lastactivity);
    uint32_t since = tickssince(lastrelease);
    if ((int32_t)quiet > idleticks) {
        if (since >= 1) {
            releaseslice(releasems((int16_t)(2 * releasefactor)));
            lastrelease = ticks();
        }
    } else if ((int32_t)since >= busygap) {
        releaseslice(releasems(releasefactor));
        lastrelease = ticks();
    }
}
