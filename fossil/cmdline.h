// ZEMBPORT's command line: -RELEASE=, the speedy word, the node number and
// the door's command line.
#pragma once
#include <stdint.h>
#include "pacing.h"

struct portargs {
    bool usage;             // fewer than two arguments
    bool releasegiven;      // -RELEASE= was the first argument
    uint16_t releasebase;   // its value
    speedymode speedy;      // speedydefault when no speedy word was given
    const char *node;       // node number as typed
    char childcmd[256];     // " arg1 arg2 ...", cut at 255 characters
};

// Parses argc/argv (argv[0] is the first argument) into *a.
void parseportargs(int argc, const char *const *argv, portargs *a);

// The number after "-RELEASE=": up to five characters, leading blanks
// skipped; anything that is not wholly a number gives 0; wraps at 16 bits.
uint16_t releasevalue(const char *text);
