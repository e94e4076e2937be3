// ZEMBDOOR's command line: [-Y=n] node-id program [parameters ...]
#pragma once
#include <stdint.h>

struct doorargs {
    uint16_t screenrows;  // rows to scan at most, 1 to 50
    const char *node;     // node id as typed
    char childcmd[256];   // every argument after the node id, each after a blank
};

// argv holds argc arguments (at least two), without the program name.
void parsedoorargs(int argc, const char **argv, doorargs *out);
