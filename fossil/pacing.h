// Timeslice pacing: how much processor time the DOS session gives up after
// each INT 14h call, how often the data pipe is read while nothing is
// buffered, and how long short output may gather.
#pragma once
#include <stdint.h>

enum speedymode { speedydefault, speedycreep, speedyslow, speedyfast, speedydynamic, speedynone };

extern int16_t idleticks;     // the link is idle after this many quiet ticks
extern int16_t busygap;       // ticks between releases while the link is busy
extern bool dynamicmode;      // -DYNAMIC: retune from the door's traffic
extern uint32_t lastrelease;  // end of the last release
extern uint32_t windowstart;  // start of the current -DYNAMIC window
extern int16_t windowchars;   // characters handed over in that window

// Sets the parameters of a speedy mode (once, at start-up).
void setspeedy(speedymode m);

// Speedy word of the command line ("-FAST", any case) to its mode; false
// when the text is no speedy word.
bool speedyword(const char *arg, speedymode *m);

// Fills rxbuf when it is empty and pollticks have passed since lastpoll;
// true when input is buffered.
bool pollrx();

void adjustdynamic();
void releasepolicy();

// Milliseconds of a release of mult units: the low 16 bits of the 32-bit
// product of ReleaseBase and the 16-bit multiplier.
uint16_t releasems(int16_t mult);
