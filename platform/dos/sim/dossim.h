// The simulated PC behind dosmachine.h, for native unit tests of the
// DOS-side code.  A test calls simreset(), arranges the machine (memory,
// tick count, pipe directory, hooks), runs the code under test and then
// inspects memory and the event log.
//
// What the simulated machine is:
//   - 1 MiB of conventional memory (simmemory()); the BIOS data area at
//     0040:0000 is set up by simreset() (keyboard buffer 001Eh..003Eh, video
//     page size 4096, cursor 0,0, tick count 0); video memory at B800:0000,
//     the vector table at 0000:0000 and DOS's swappable data area at
//     00B2:0000 (always part 1Ah bytes, in-DOS part 80h bytes, InDOS at
//     byte 1) are plain memory.
//   - Our program: PSP at segment 1000h (ownseg() and pspseg()), its
//     environment block at 0F00h (simsetenv()), the command tail given by
//     simsetcmdtail().  Near data of the program lives in native memory;
//     farof() gives each such pointer a segment of its own from F000h up,
//     so far accesses through it reach the native object.
//   - DOS file calls reach real files under the root set by simsetroot()
//     (drive letters dropped, backslashes as slashes, each name matched
//     without regard to case, new names upper-cased) and real pipes:
//     "\PIPE\NAME" connects to the Unix socket NAME (upper-cased) in
//     $ZEMB_PIPEDIR, else /tmp/zemb-<uid>, as the host's platform layer
//     creates them.  Handles 1 and 2 write into the console capture.
//   - The pipe peek gives state 3 while connected, 4 once the host has
//     closed its end, 1 after a connection error.
//   - intcall() logs the call and asks the test's hook first; without a hook
//     (or when it returns false) INT 10h 02h/03h keep the cursor in the BIOS
//     data area, INT 16h 00h/01h/10h/11h read the BIOS keyboard buffer, and
//     any other call returns with carry clear and registers unchanged.
//   - idlerequest() is logged and may advance the tick count.
//   - dosexit() throws simexit (test code catches it).
#ifndef ZEMB_DOSSIM_H
#define ZEMB_DOSSIM_H

#include <stdint.h>
#include <string>
#include <vector>

#include "dosmachine.h"

enum {
    SIMPSPSEG = 0x1000,
    SIMENVSEG = 0x0F00,
    SIMSDASEG = 0x00B2,
    SIMSDAALWAYS = 0x1A,
    SIMSDAINDOS = 0x80
};

// Thrown by dosexit() in the simulated machine.
struct simexit {
    int code;
};

enum simeventkind {
    SIM_VECTORWRITE,   // n = vector, value = whole vector after the write, word 0 offset / 1 segment
    SIM_INT,           // n = interrupt, value = AX at the call
    SIM_IDLE,          // value = milliseconds asked for
    SIM_CLI,
    SIM_STI,
    SIM_RESIZE,        // n = segment, value = paragraphs
    SIM_EXEC           // text = program and tail
};

struct simevent {
    simeventkind kind;
    uint16_t n;
    uint32_t value;
    int word;
    bool intsenabled;  // the interrupt flag when the event happened
    uint32_t tick;     // the tick count when the event happened
    std::string text;
};

// A fresh machine: memory cleared and set up, files closed, hooks, log and
// console capture cleared, interrupts enabled, idle requests not moving time.
void simreset();

uint8_t *simmemory();                       // the 1 MiB, linear addresses
uint32_t simlinear(uint16_t seg, uint16_t off);

void simsetticks(uint32_t t);
void simaddticks(uint32_t n);
// When on, every idle request advances the tick count by ms * 18.2 / 1000
// (rounded, at least 1 tick for a non-zero request).
void simsetidleticks(bool on);

void simsetroot(const char *dir);
void simsetcmdtail(const char *tail);
void simsetenv(const std::vector<std::string> &vars);   // "NAME=value" each

// Interrupt hook: return true when the call was served (r holds the results,
// carry in r->flags); false lets the default behaviour run.
typedef bool (*siminthook)(uint8_t n, dosregs *r);
void simsetinthook(siminthook hook);

// Exec hook: runs "the child"; its result is the child's exit code (4Dh).
// Without a hook exec fails with error 2.
typedef uint16_t (*simexechook)(const char *program, const char *tail);
void simsetexechook(simexechook hook);

// How long a pipe read waits for data before it fails with error 109 (so a
// faulty test cannot hang); default 10000 ms.
void simsetreadtimeout(int ms);

const std::vector<simevent> &simlog();
void simclearlog();
std::vector<simevent> simevents(simeventkind kind);

std::string simconsole();                    // everything written to handles 1, 2 and by 02h
void simclearconsole();

bool simintsenabled();

// Puts a key (scan code << 8 | character) into the BIOS keyboard buffer, as
// the keyboard interrupt would; false when the buffer is full.
bool simpushkey(uint16_t key);

#endif
