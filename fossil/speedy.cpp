// Part of ZEMBPORT: the speedy modes of the command line and their pacing
// parameters. Start-up only.
#include "pacing.h"
#include "linkstate.h"
#include "dosmachine.h"

struct speedyparams {
    const char *word;
    int16_t releasefactor, idleticks, busygap;
    int16_t pollticks, flushticks;
    bool dynamic;
};

static const speedyparams speedytable[] = {
    {nullptr, 1, 18, 3, 2, 5, false},     // no speedy word
    {"-CREEP", 9, 18, 1, 6, 5, false},
    {"-SLOW", 3, 18, 1, 2, 5, false},
    {"-FAST", 1, 36, 6, 1, 1, false},
    {"-DYNAMIC", 1, 18, 3, 2, 5, true},
    {"-NONE", 0, 18, 3, 1, 1, false},
};

void setspeedy(speedymode m)
{
    const speedyparams &p = speedytable[m];
    releasefactor = p.releasefactor;
    idleticks = p.idleticks;
    busygap = p.busygap;
    pollticks = p.pollticks;
    flushticks = p.flushticks;
    dynamicmode = p.dynamic;
}

bool speedyword(const char *arg, speedymode *m)
{
    // The whole argument is compared (its first 80 characters).
    char word[81];
    strcopy(word, arg, sizeof word);
    for (int i = speedycreep; i <= speedynone; i++) {
        if (strieq(word, speedytable[i].word)) {
            *m = (speedymode)i;
            return true;
        }
    }
    return false;
}
