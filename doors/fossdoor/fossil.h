// The FOSSIL calls (INT 14h, revision 5) the sample door makes, on port 0.
#ifndef FOSSDOOR_FOSSIL_H
#define FOSSDOOR_FOSSIL_H

#include "dosmachine.h"

enum {
    ST_ALWAYS = 0x0008,   // bit 3, always set
    ST_DCD = 0x0080,      // carrier detect
    ST_RDA = 0x0100,      // input available
    ST_THRE = 0x2000,     // room in the output buffer
    ST_TSRE = 0x4000      // output buffer empty
};

// 04h: true when a FOSSIL driver answered with its signature 1954h; *info
// gets BX (revision and highest function).
bool fossilinit(uint16_t *info);
void fossildeinit();                              // 05h
uint16_t fossilstatus();                          // 03h
uint16_t fossilputwait(uint8_t c);                // 01h, returns the status
uint16_t fossilputnowait(uint8_t c);              // 0Bh, returns AX (1 = taken)
uint16_t fossilgetwait();                         // 02h, returns AX
uint16_t fossilpeek();                            // 0Ch, FFFFh when empty
uint16_t fossilreadblock(void *buf, uint16_t n);  // 18h
uint16_t fossilwriteblock(const void *buf, uint16_t n);   // 19h
void fossilflush();                               // 08h
uint16_t fossilinfo(void *buf, uint16_t n);       // 1Bh, returns the bytes copied

// Higher-level helpers on top of the calls.
bool carrierup();
// Sends all n bytes with 19h, retrying while the driver's buffer is full;
// false when the carrier is gone.
bool sendall(const void *buf, uint16_t n);
bool say(const char *text);                       // sendall of a text
// Waits (calling 03h) until the output buffer is empty, at most maxticks.
bool drain(uint32_t maxticks);

#endif
