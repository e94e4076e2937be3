// Part of the DOS link runtime: lazy swap of DOS's per-process state.
#include "sdaswap.h"
#include "dosmachine.h"

bool dosentered;
bool swappedindos;

static farptr sda;               // far address of the swappable data area
static uint16_t sdaalways;       // size swapped always
static uint16_t sdaindos;        // size swapped while DOS is busy
static uint8_t *ownsda;          // the program's own image (sdaalways bytes)
static uint8_t *savesda;         // the interrupted program's area (sdaindos bytes)

void setupsda()
{
    dosgetsda(&sda, &sdaalways, &sdaindos);
    // The in-DOS part contains the always part; never save less than that.
    if (sdaindos < sdaalways)
        sdaindos = sdaalways;
    savesda = (uint8_t *)heapalloc(sdaindos);
    ownsda = (uint8_t *)heapalloc(sdaalways);
    fartonear(ownsda, sda.seg, sda.off, sdaalways);
}

bool enterdos()
{
    if (dosentered)
        return true;
    if (diskbusy != 0 || netcritical != 0)
        return false;
    if (inhandler != 0) {
        // Byte 1 of the area is DOS's InDOS flag: if DOS was interrupted
        // inside a call, its stacks and in-call state must be kept too.
        swappedindos = peekb(sda.seg, sda.off + 1) != 0;
        uint16_t n = swappedindos ? sdaindos : sdaalways;
        fartonear(savesda, sda.seg, sda.off, n);
        neartofar(sda.seg, sda.off, ownsda, sdaalways);
        dosentered = true;
    }
    return true;
}

void leavedos()
{
    if (!dosentered)
        return;
    if (inhandler != 0) {
        // Keep what DOS changed for us (e.g. the DTA after a search).
        fartonear(ownsda, sda.seg, sda.off, sdaalways);
        neartofar(sda.seg, sda.off, savesda, swappedindos ? sdaindos : sdaalways);
    }
    dosentered = false;
}
