// Pacing parameters the buffered I/O reads, with their defaults; the speedy
// mode of the command line changes them before the link is used.
#include "linkstate.h"

uint16_t ReleaseBase = 50;
int16_t releasefactor = 1;
int16_t flushticks = 5;
int32_t pollticks = 2;
