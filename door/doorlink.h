// What the screen scraper and the tick driver use of the link runtime.
#pragma once
#include <stdint.h>
#include "linkstate.h"
#include "linkio.h"
#include "sdaswap.h"
#include "hooks.h"

// ZEMBDOOR's receive test: fills the receive buffer from the pipe when it
// can and tells whether received bytes are waiting.
bool receivetest();

struct linkframe;
// Serves one INT 14h call (the exec request only).
void doorint(linkframe *f);
