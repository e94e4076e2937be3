// Measures the screen encoder on the simulated machine: bytes sent for a full
// redraw of a busy colour screen and for a one-cell change, and the time a
// pass takes.  Prints one line per figure.
#include <chrono>
#include <cstdio>
#include <random>

#include "screen.h"
#include "tick.h"
#include "fakelink.h"

static uint16_t fullshadow[screencols * maxrows];

static size_t passbytes()
{
    clearsent();
    scanrows = 25;
    screensent = false;
    scanscreen();
    return sent().size();
}

static double passmicros(int reps, void (*change)(int))
{
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < reps; k++) {
        change(k);
        passbytes();
    }
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
}

static void busyscreen(unsigned seed)
{
    std::mt19937 rng(seed);
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            // runs of a few cells in one colour, as a real door paints
            static uint8_t a = 0x1E;
            if (rng() % 6 == 0)
                a = (uint8_t)(rng() % 128);
            setcell(r, c, (uint16_t)((a << 8) | (0x21 + rng() % 94)));
        }
}

int main()
{
    resetfakes();
    shadow = fullshadow;
    shadowrows = maxrows;
    clearshadow();
    setpagesize(4096);
    setcursor(0, 24);
    fillscreen(0x0720);
    lastattr = 0x07;
    lastcol = 0;
    lastrow = -1;

    busyscreen(1);
    size_t full = passbytes();
    std::printf("full redraw of a busy 80x25 colour screen: %zu bytes\n", full);
    setcell(12, 40, (uint16_t)(getcell(12, 40) ^ 0x0001));
    size_t one = passbytes();
    std::printf("one-cell change: %zu bytes\n", one);

    double idle = passmicros(2000, [](int) {});
    std::printf("pass over an unchanged screen (simulated machine): %.1f us\n", idle);
    double cell = passmicros(2000, [](int k) { setcell(k % 25, k % 80, (uint16_t)(0x0741 + k % 26)); });
    std::printf("pass with one changed cell (simulated machine): %.1f us\n", cell);
    double redraw = passmicros(200, [](int k) { busyscreen((unsigned)k + 2); });
    std::printf("pass with a full busy redraw (simulated machine): %.1f us\n", redraw);
    return 0;
}
