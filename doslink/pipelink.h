// Opening the two pipes of a node, reading the flag-file names, the link
// flag and everything the DOS side writes on the signal pipe.
#pragma once
#include <stdint.h>

// What openpipe prints and how it ends the program when it gives up.
struct pipewait {
    const char *aborttext;    // printed when ESC is pressed (NULL: no ESC test)
    const char *timeouttext;  // printed when 540 ticks have passed
};

// Opens a pipe by name into *handle; ends the program with exit code 1
// (ESC) or 3 (time-out) when that is not possible.
void openpipe(uint16_t *handle, const char *name, const pipewait *wait);

// Reads one counted string from the data pipe into s (s[0] = length).
void readpstring(uint8_t *s);

// Pipe transfers that leave a failure's DOS error pending in ioerror and
// return the number of bytes moved (0 on failure).
uint16_t linkread(uint16_t h, void *p, uint16_t n);
uint16_t linkwrite(uint16_t h, const void *p, uint16_t n);

// Writes one signal byte; no DOS entry, no status check.
void sendsig(uint8_t b);

// Writes a counted string from far memory to the signal pipe.
void sendpstring(uint16_t seg, uint16_t off);

// Sends an exec request and waits for the host's reply byte (0-255).
// Strings are counted strings in far memory.
uint16_t requestexec(uint16_t progseg, uint16_t progoff, uint16_t parmseg, uint16_t parmoff);

// Tells the host that the door has been silent for 180 ticks.
void sendinactive();

// Flag mode: gives the flag file its idle name again and says so.
void ackflag();

// Value requestexec gives when the request could not be sent or its reply
// could not be read: the exit code of a program that could not be started.
const uint16_t execfailed = 255;
