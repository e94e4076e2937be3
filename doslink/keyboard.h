// The local keyboard through the BIOS keyboard services (INT 16h).
#pragma once
#include <stdint.h>

bool keyready();     // a key is waiting
uint16_t keyread();  // waits for a key: AL = character, AH = scan code
