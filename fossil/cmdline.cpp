// Part of ZEMBPORT: the command line.
#include "cmdline.h"
#include "dosmachine.h"

// Reads the number after "-RELEASE=" in 32 bits and returns its low 16 bits: leading blanks are
// skipped, and an empty value or any non-digit (as in "20ms") gives 0.
uint16_t releasevalue(const char *text)
{
    char digits[6];
    // Only the first five characters take part, so "123456" is read as 12345.
    strcopy(digits, text, sizeof digits);
    const char *p = digits;
    while (*p == ' ')
        p++;
    if (*p == 0)
        return 0;
    uint32_t v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + (uint32_t)(*p - '0');
    }
    // The truncation wraps large values: "70000" gives 70000 - 65536 = 4464.
    return (uint16_t)v;
}

// Compares the upper-cased characters of s with prefix, which must be written in capitals; s may
// go on past the prefix.
static bool startsupper(const char *s, const char *prefix)
{
    for (; *prefix; s++, prefix++)
        if (upcase(*s) != *prefix)
            return false;
    return true;
}

void parseportargs(int argc, const char *const *argv, portargs *a)
{
    a->usage = argc < 2;
    a->releasegiven = false;
    a->releasebase = 50;
    a->speedy = speedydefault;
    a->node = "";
    a->childcmd[0] = 0;
    if (a->usage)
        return;
    int node = 0;  // index of the node number (argv[0] is the first argument)
    // -RELEASE= counts only as the very first argument; the 9 skips its nine characters.
    if (startsupper(argv[0], "-RELEASE=")) {
        a->releasegiven = true;
        a->releasebase = releasevalue(argv[0] + 9);
        node++;
    }
    // A speedy word is tried only after the optional -RELEASE=, so "-FAST -RELEASE=20 01" takes
    // "-RELEASE=20" as the node.
    if (node < argc && speedyword(argv[node], &a->speedy))
        node++;
    if (node >= argc)
        return;
    a->node = argv[node];
    uint16_t len = 0;
    // Each later argument gets one leading blank, and len stops at 255 so the NUL always fits in
    // childcmd[255].
    for (int i = node + 1; i < argc; i++) {
        const char *s = argv[i];
        if (len < 255)
            a->childcmd[len++] = ' ';
        while (*s && len < 255)
            a->childcmd[len++] = *s++;
    }
    a->childcmd[len] = 0;
}
