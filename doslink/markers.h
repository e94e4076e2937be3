// The three values passed in BX with the private INT 14h function FFh.
// ZEMBPORT, ZEMBDOOR and ZEMBRUN must agree on them. They are chosen well
// away from anything a real FOSSIL driver leaves in BX (its revision and
// highest function, e.g. 051Bh, or the 1954h signature) and from zero.
#pragma once
#include <stdint.h>

const uint16_t requestmarker = 0x5A52;      // "ZR": ZEMBRUN asks for an exec
const uint16_t acknowledgemarker = 0x5A41;  // "ZA": a resident service answered
const uint16_t inactivitymarker = 0x5A49;   // "ZI": the timer reports a silent door
