// ZEMBPORT's build of the link runtime.
#pragma once

const int linkbufsize = 2048;       // txbuf and rxbuf
const int txflushat = 682;          // txchar flushes once txcount reaches this
const bool txblockflushes = false;  // txblock never flushes by itself
const bool linkstamps = true;       // flushtx/fillrx keep lastactivity and lastpoll
const bool rxcharpaced = true;      // rxchar flushes first and gives up time while waiting
const bool execstatuscheck = true;  // requestexec checks the SIG_EXEC write
