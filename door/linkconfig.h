// ZEMBDOOR's build of the link runtime.
#pragma once

const int linkbufsize = 1024;       // txbuf and rxbuf
const int txflushat = 1024;         // txchar flushes only when the buffer is full
const bool txblockflushes = true;   // every screen piece goes to the pipe at once
const bool linkstamps = false;      // flushtx/fillrx keep no tick stamps
const bool rxcharpaced = false;     // rxchar neither flushes first nor gives up time
const bool execstatuscheck = false; // requestexec does not check the SIG_EXEC write
