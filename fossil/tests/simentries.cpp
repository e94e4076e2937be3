// Stand-ins for the assembly entries and their cells in the native build:
// the unit tests call the C++ handlers directly.
#include "entries.h"
#include "hooks.h"

extern "C" {
void int14entry() {}
void int13hook() {}
void int25hook() {}
void int26hook() {}
void int2ahook() {}
void tickentry() {}
farptr oldint08, oldint13, oldint25, oldint26, oldint2a;
uint16_t handlerss;
uint32_t handleresp;
uint8_t busyreply = 1;
}
