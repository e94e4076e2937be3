// The assembly entries on the interrupt vectors and the register frame they
// hand to the C++ handlers.
#pragma once
#include <stdint.h>
#include "dosmachine.h"

// What an entry pushes on its own stack before it calls a handler: PUSHAD,
// then DS, ES, FS, GS. The handler reads the caller's registers here and
// changes the copies to hand results back; every register keeps its high
// word, so a 32-bit door finds them as it left them.
struct linkframe {
    uint16_t gs, fs, es, ds;
    uint16_t di, dihigh, si, sihigh, bp, bphigh, spignored, sphigh;
    uint16_t bx, bxhigh, dx, dxhigh, cx, cxhigh, ax, axhigh;
};

extern "C" {
// Entries (code labels in entries.asm).
void int14entry();
void int13hook();
void int25hook();
void int26hook();
void int2ahook();

// Handlers the entries call with a pointer to the frame (passed both in
// EAX and on the stack, so either calling convention finds it).
void int14service(linkframe *f);  // the program's INT 14h service
void int2aservice(linkframe *f);  // critical-section tracking

// Stack the INT 14h entry switches to, set by hookvectors.
extern uint16_t handlerss;
extern uint32_t handleresp;

// Non-zero: a re-entered INT 14h call gets the FOSSIL busy reply in AX;
// zero: it returns with every register unchanged.
extern uint8_t busyreply;
}

// Offset of an entry label in our segment.
inline uint16_t entryoffset(void (*entry)())
{
    return farof((const void *)entry).off;
}
