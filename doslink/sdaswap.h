// Safe use of DOS from interrupt context: DOS's swappable data area (current
// PSP, DTA, error state) is exchanged for the program's own image for the
// length of one served call.
#pragma once
#include <stdint.h>

// Bytes shared with the assembly entries; in a .COM program the code and
// data segments are one, so the entries reach them through CS.
extern "C" {
extern volatile uint8_t inhandler;    // non-zero while an entry serves a call
extern volatile uint8_t diskbusy;     // disk BIOS / absolute disk calls in progress
extern volatile uint8_t netcritical;  // FFh while a network critical section is open
extern volatile uint16_t critbits;    // open critical sections, bit n = section n
}

extern bool dosentered;    // the swap of the current call is in force
extern bool swappedindos;  // that swap saved the in-DOS size

// Locates the area and takes the program's own image of it; allocates the
// two buffers from the program's heap. Called once, from the main program.
void setupsda();

// True when DOS may be called now; swaps on the first need of a call.
bool enterdos();

// Ends the swap of the current call, if any.
void leavedos();
