// The smallest program of the runtime: proves that a .COM builds and runs.
#include "dosmachine.h"

int dosmain()
{
    conputline("Hello from the DOS runtime.");
    return 0;
}
