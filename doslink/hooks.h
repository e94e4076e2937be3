// The six interrupt vectors the resident program takes while its child
// runs, the handler stack, the critical-section tracking of the INT 2Ah hook,
// the memory given back before the child is loaded, and the timeslice release.
#pragma once
#include <stdint.h>
#include "dosmachine.h"

// Far addresses of the previous handlers, kept where the entries reach them.
extern "C" {
extern farptr oldint08, oldint13, oldint25, oldint26, oldint2a;
}
extern farptr oldint14;

// Takes INT 14h, 13h, 25h, 26h, 2Ah and last INT 08h; the INT 14h and
// INT 08h entries are the program's own (offsets in our segment).
void hookvectors(uint16_t int14entryoff, uint16_t int08entryoff);

// Gives all six back: INT 08h first.
void unhookvectors();

// The INT 2Ah logic: AH = function, AL = section number.
void critsection(uint8_t ah, uint8_t al);

// Gives up the processor for about ms milliseconds (the DOS session's
// idle request with DX = 0, AX = ms).
void releaseslice(uint16_t ms);
