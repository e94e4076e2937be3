// The register frame an interrupt entry of this runtime builds on its
// handler stack before it calls a C++ handler (see intentry.inc).
//
// The handler is declared
//     extern "C" void handlername(intframe *f);
// (regparm(0), the default: the entry pushes the frame address as one
// 32-bit argument).  It reads the caller's registers from *f and hands
// results back by changing them; flags is the caller's flags word and is
// written back into the caller's IRET frame, so a handler can return a
// carry.  While the handler runs: DS = ES = SS = our segment, DF = 0,
// interrupts enabled, high word of ESP 0.
#ifndef ZEMB_INTFRAME_H
#define ZEMB_INTFRAME_H

#include <stdint.h>

extern "C" {

struct intframe {
    uint16_t gs, fs, es, ds;                    // pushed last
    uint16_t di, si, bp, sp, bx, dx, cx, ax;    // PUSHA order; sp is not restored
    uint16_t flags;                             // the caller's flags word
};

}  // extern "C"

#endif
