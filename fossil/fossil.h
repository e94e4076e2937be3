// The INT 14h FOSSIL function set ZEMBPORT serves while the door runs, and
// the timer routine that watches the door and the link.
#pragma once
#include <stdint.h>
#include "entries.h"

extern uint16_t inactivitycount;  // ticks left until the inactivity report
extern uint16_t losscount;        // ticks of lost link left until INT 19h
extern uint16_t heldkey;          // keyboard read-ahead, FFFFh = empty
extern uint8_t driverinfo[19];    // record of function 1Bh

// The FOSSIL status word, from the link state alone.
uint16_t fossilstatus();

// Serves one INT 14h call; results go back through the frame.
void fossilint(linkframe *f);

// Runs on every timer tick, after the previous INT 08h handler.
extern "C" void tickwatch();
