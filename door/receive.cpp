// ZEMBDOOR's receive test: no poll interval, the pipe is asked every time.
#include "doorlink.h"

bool receivetest()
{
    fillrx();
    return rxcount > 0;
}
