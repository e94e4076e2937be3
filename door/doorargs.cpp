#include "doorargs.h"

// The one or two characters after "-Y=" read as a signed number, as atoi
// would read them; text that is no number gives 0.
static int16_t rowsvalue(const char *s)
{
    int16_t sign = 1, v = 0;
    int k = 0;
    if (s[0] == '-' || s[0] == '+') {
        sign = s[0] == '-' ? -1 : 1;
        k = 1;
    }
    for (; k < 2 && s[k] >= '0' && s[k] <= '9'; k++)
        v = (int16_t)(v * 10 + (s[k] - '0'));
    return (int16_t)(sign * v);
}

void parsedoorargs(int argc, const char **argv, doorargs *out)
{
    int nodeindex = 0;
    out->screenrows = 24;
    const char *a = argv[0];
    if (a[0] == '-' && (a[1] == 'Y' || a[1] == 'y') && a[2] == '=') {
        nodeindex = 1;
        uint16_t rows = (uint16_t)rowsvalue(a + 3);
        if (rows == 0)
            rows = 1;
        if (rows > 50)
            rows = 50;
        out->screenrows = rows;
    }
    out->node = argv[nodeindex];
    unsigned len = 0;
    for (int i = nodeindex + 1; i < argc; i++) {
        for (const char *s = " "; *s && len < 255; s++)
            out->childcmd[len++] = *s;
        for (const char *s = argv[i]; *s && len < 255; s++)
            out->childcmd[len++] = *s;
    }
    out->childcmd[len] = 0;
}
