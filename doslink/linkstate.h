// Program-wide state of the DOS side's link to the host: pipe handles,
// link flag, pending error, flag-file names, the two buffers and the tick
// stamps and pacing parameters the buffered I/O reads. The sizes and the
// few behaviours in which ZEMBPORT and ZEMBDOOR differ come from the
// program's own linkconfig.h.
#pragma once
#include <stdint.h>
#include "linkconfig.h"

extern uint16_t datapipe;     // DOS handle of the data pipe
extern uint16_t signalpipe;   // DOS handle of the signal pipe
extern bool carrier;          // false: the link is lost
extern uint16_t ioerror;      // pending DOS error, 0 = none; taken by takestatus()

extern uint8_t dataflagname[256];  // counted strings; empty data name: flag mode off
extern uint8_t idleflagname[256];

extern uint8_t txbuf[linkbufsize];
extern int16_t txcount;
extern uint8_t rxbuf[linkbufsize];
extern int16_t rxcount;

// Tick stamps (copies of the BIOS tick count).
extern uint32_t txsince;       // last timedflush that found txbuf empty
extern uint32_t lastpoll;      // end of the last fillrx that could enter DOS
extern uint32_t lastactivity;  // last time data moved through the data pipe

// Pacing parameters read by the buffered I/O; set by the speedy mode.
extern uint16_t ReleaseBase;    // milliseconds, unit of every release
extern int16_t releasefactor;   // multiplier of every release
extern int16_t flushticks;      // ticks a short txbuf may wait
extern int32_t pollticks;       // ticks between fills while rxbuf is empty

// Reads and clears ioerror; true when no error was pending.
bool takestatus();
