// Test support: the host's end of a node's two pipes (Unix sockets in a
// private pipe directory) and a DOS side connected to them through the
// simulated machine, with the link state of a fresh run.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct hostlink {
    std::string dir;       // private pipe directory (ZEMB_PIPEDIR)
    std::string root;      // root of the simulated DOS drive
    int datalisten = -1, siglisten = -1;
    int data = -1, sig = -1;  // host's connected ends
};

// Resets the simulated machine and the link state, creates the host's
// listening pipes for node "T"; with connect, opens both from the DOS side
// and accepts them (carrier true, flag mode off).
void linkstart(hostlink *h, bool connect = true);
void linkstop(hostlink *h);

// Host side I/O with a bound: reads exactly n bytes or fails the test.
std::vector<uint8_t> hostread(int fd, size_t n, int ms = 2000);
void hostwrite(int fd, const std::vector<uint8_t> &bytes);
// Bytes waiting on the host side right now (0 when none).
size_t hostpending(int fd);
