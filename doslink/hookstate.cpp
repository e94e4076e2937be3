// Bytes the assembly entries and the C++ code share. In a .COM program they
// sit in the one segment, where the entries reach them through CS.
#include "sdaswap.h"

extern "C" {
volatile uint8_t inhandler;
volatile uint8_t diskbusy;
volatile uint8_t netcritical;
volatile uint16_t critbits;
}
