// Run state shared by the host's four threads (main, tocom, fromcom, watchsig).
// Each flag is one byte with one setter and one poller; counters are added to
// by one thread each.  Atomics stand in for the plain bytes so that the
// compiler never caches them across the polling loops.
#ifndef ZEMB_HOST_RUNSTATE_H
#define ZEMB_HOST_RUNSTATE_H

#include <atomic>
#include <cstdint>

#include "os2.h"

#define NODENO_MAX 9
#define LOGNAME_MAX 127
#define FLAGPATH_MAX 255

extern int32_t comhandle;                       // COM port handle; 0 = local mode
extern char nodeno[NODENO_MAX + 1];             // node id as typed
extern uint8_t abortkey;                        // abort key; 0 = none
extern int32_t abortinactive;                   // inactivity limit; 0 = never
extern uint8_t telnetmode;                      // -telnet: the caller speaks telnet on the port
extern std::atomic<int32_t> countinactive;      // inactivity signals since last activity
extern char logfilename[LOGNAME_MAX + 1];       // log path; empty = no log
extern const int32_t connecttimeout;            // ms budget for creating, and for connecting, a pipe
extern char flagdata[FLAGPATH_MAX + 1];         // data flag file; empty = flag mode off
extern char flagnope[FLAGPATH_MAX + 1];         // idle flag file

extern std::atomic<uint8_t> stopit;             // the run must end
extern std::atomic<uint8_t> execit;             // an exec request waits for main
extern std::atomic<uint8_t> haltinput;          // fromcom must park
extern std::atomic<uint8_t> inputwaits;         // fromcom is parked
extern std::atomic<uint8_t> sendback;           // flag mode: DOS side ready for the next batch
extern std::atomic<uint8_t> dosended;           // the DOS side has gone (SIG_STOP or its signal pipe closed)
extern std::atomic<uint8_t> outputended;        // tocom found the data pipe's end: all door output passed on
extern uint8_t sigin;                           // last signal byte read
extern std::atomic<uint8_t> errorlevel;         // exit code of the last exec program

extern std::atomic<int32_t> sentstat;           // bytes data pipe -> port
extern std::atomic<int32_t> receivedstat;       // bytes port/keyboard -> data pipe

extern HPIPE hPipe;                             // data pipe, server end
extern HPIPE hSignal;                           // signal pipe, server end
extern DCBINFO orgdcb;                          // port settings found at start
extern DCBINFO mydcb;                           // port settings while relaying
extern bool orgdcbvalid;                        // orgdcb was read from the port

extern char progbuffer[512];                    // exec program, then the whole command line
extern char parambuffer[256];                   // exec parameters

#endif
