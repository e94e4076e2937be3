// State of the simulated machine shared by its source files (not for tests).
#ifndef ZEMB_SIMSTATE_H
#define ZEMB_SIMSTATE_H

#include "dossim.h"

// Shared by the simulator's source files; simreset sets these fields back to the same values as
// the initializers below.
struct simstate {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x110000);
    // Entry i is the native object named by segment F000h + i.
    std::vector<uint8_t *> nearbases;
    std::vector<simevent> log;
    std::string console;
    siminthook inthook = nullptr;
    simexechook exechook = nullptr;
    bool intsenabled = true;
    bool idleticks = false;
    // Fraction of a tick carried between idle requests, in units of ms*182, always below 10000.
    uint64_t idleremainder = 0;
    int readtimeoutms = 10000;
    char cmdtail[128] = {0};
    uint16_t lastexitcode = 0;
    uint32_t heapused = 0;
};

extern simstate sim;

void simevent_add(simeventkind kind, uint16_t n, uint32_t value, int word, const std::string &text);
void simfiles_reset();

#endif
